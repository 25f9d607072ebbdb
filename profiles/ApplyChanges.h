// Writing values to a printer, as qvctl's set and restore and the main
// window's restore do: read first and skip what the printer holds, send the
// rest (one command per page, an item of pins alone), confirm by reading
// back where the route can read, and report per item. Nothing is printed or
// shown: the notes for the user come back with the result.
#pragma once

#include "ChangeCommands.h"
#include "HexText.h"
#include "PrinterSession.h"

#include <cstddef>
#include <cstdint>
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

// Writes the changes that the printer does not already hold, confirms them
// where the route can read, and reports per item. Nothing is sent when the
// printer cannot be read first (on a route that can read) or on a dry run;
// after a failed write the commands after it are not sent.
ApplyReport ApplyChanges(PrinterSession& session, const std::vector<ValueChange>& changes, bool dryRun);

}  // namespace qv
