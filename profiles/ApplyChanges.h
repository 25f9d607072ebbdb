// The program's one way of writing values to a printer, used by qvctl's
// set and restore, the main window's restore and the item, group and card
// dialogs: the changes become the printer's commands, go out on the
// session's route, are read back where the route can read, and come back
// with an outcome per item. Nothing is printed or shown: the notes for the
// user come back with the result, and each front end words the outcome.
#pragma once

#include "CardSettings.h"
#include "ChangeCommands.h"
#include "base/HexText.h"
#include "PrinterSession.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class ChangeStatus {
  Skipped,      // the printer already holds the value
  WouldSend,    // dry run
  NotSent,      // not sent: the printer could not be read first, or a write before it failed
  Failed,       // its write failed
  Sent,         // sent, not yet confirmed
  Unconfirmed,  // sent on a route that cannot read back
  NotReadBack,  // sent, but the printer did not answer the read-back
  Confirmed,    // read back with the value written
  Mismatch,     // read back with another value
};
// "skipped", "would-send", "not-sent", "failed", "sent", "unconfirmed",
// "not-read-back", "confirmed", "mismatch".
const char* StatusKey(ChangeStatus status);

struct ChangeOutcome {
  ValueChange Change;
  std::int32_t From = kNoValue;      // the printer's value before (kNoValue: not read)
  std::int32_t ReadBack = kNoValue;  // the value read back after the write
  ChangeStatus Status = ChangeStatus::NotSent;
};

// A command as it was sent (or would have been, or was not).
struct CommandSent {
  Bytes Data;
  std::vector<std::size_t> Outcomes;  // indices into ApplyReport::Outcomes, in command order
  bool Sent = false;
};

struct ApplyReport {
  bool Failed = false;       // the printer could not be read first, or a write failed
  bool Unconfirmed = false;  // a value sent was not confirmed by reading it back
  std::string Error;         // the failure, on one line
  std::vector<ChangeOutcome> Outcomes;  // one per change, in the order given
  std::vector<CommandSent> Commands;    // in the order sent
  std::vector<std::string> Notes;       // for the user, in order, one line each
};

// What to write and how.
struct WriteRequest {
  std::vector<ValueChange> Changes;
  bool DryRun = false;
  // Read the printer first and leave out what it already holds (set and
  // restore). False: every change is sent as given (the dialogs, whose user
  // may send a value again).
  bool SkipHeld = true;
  // Set: the changes, all of this page, in one group command as the group
  // dialog sends it (a three-byte item without its value bytes; with no
  // change, the enter and save instructions alone), instead of one command
  // per page with each three-byte item alone.
  std::optional<std::uint8_t> GroupPage;
  // Read back item by item with the single item read (the item dialog)
  // instead of page by page.
  bool ReadBackItems = false;
  // Set: the commands go here instead of the session's route (a port the
  // user chose, or a RAW job where the route could not be found), and are
  // never read back.
  std::function<bool(const Bytes&)> SendElsewhere;
};

// Writes the changes, confirms them where the route can read, and reports
// per item. Nothing is sent when the printer cannot be read first (SkipHeld,
// on a route that can read) or on a dry run; after a failed write the
// commands after it are not sent.
ApplyReport WriteChanges(PrinterSession& session, const WriteRequest& request);

// WriteChanges as set and restore use it: what the printer holds is skipped.
ApplyReport ApplyChanges(PrinterSession& session, const std::vector<ValueChange>& changes, bool dryRun);

// The card and passbook settings written in their one command of fixed
// records and read back where the route can read: an outcome per setting
// chosen (the height only when it is sent).
enum class CardField { TopOfForm, PassbookHeight, LeftMargin, CopyMode };
struct CardOutcome {
  CardField Field = CardField::TopOfForm;
  int Wanted = 0;                // as the printer is sent it (the height in 1/60 inch)
  std::optional<int> ReadBack;  // what the printer reported afterwards
  ChangeStatus Status = ChangeStatus::NotSent;
};
struct CardWriteReport {
  bool Failed = false;       // the write failed
  bool Unconfirmed = false;  // a setting sent was not confirmed by reading it back
  std::vector<CardOutcome> Outcomes;
};
// `readBackHeight`: the layout with the passbook height, whose value is read
// back with the others.
CardWriteReport WriteCardChoices(PrinterSession& session, const CardChoices& choices, bool readBackHeight);

}  // namespace qv
