// Writing values to a printer, as set and restore do (the core's
// ApplyChanges: read first and skip what the printer holds, send the rest,
// confirm by reading back where the route can read), and qvctl's report per
// item.
#pragma once

#include "ApplyChanges.h"
#include "Commands.h"
#include "Json.h"
#include "QvctlSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ctl {

// Status: skipped, would-send, not-sent, failed, sent (not yet confirmed),
// unconfirmed, not-read-back, confirmed, mismatch (see the README).
using Outcome = ChangeOutcome;

struct ApplyResult {
  int Exit = kExitOk;
  std::string Error;
  std::vector<Outcome> Outcomes;  // one per change, in the order given
  JsonNode Commands = JsonNode::Array();
};

// Writes the changes that the printer does not already hold, confirms them
// where the route can read, and reports per item; the core's notes are
// given as the printer's messages. Nothing is sent when the printer cannot
// be read first (on a route that can read) or on a dry run; after a failed
// write the commands after it are not sent. Exit: 0, 1 (not read, a write
// failed) or 3 (a value not confirmed). On a serial line whose printer gets
// other line settings of its own (its Baud rate, Parity, Data bits, Stop
// bits, Protocol), the line takes them for the read-back.
ApplyResult ApplyChanges(QvctlSession& session, const std::vector<ValueChange>& changes, bool dryRun);

// After ApplyChanges: when the line took the printer's new settings, the
// queue's device URI must follow. Says so with the lpadmin command, or with
// `updateQueue` makes the change through CUPS (and gives the command when
// CUPS refuses). The JSON of it ({"uri", "command", "updated"}), null when
// nothing needs to change.
JsonNode FollowLineSettings(QvctlSession& session, bool updateQueue);

// A line per item (the skipped ones too when `listSkipped`, else named
// together at the end).
void PrintOutcomes(const QvctlSession& session, const ApplyResult& r, bool listSkipped);
// A dry run's commands as they would be sent.
void PrintDryRunBytes(const QvctlSession& session, const ApplyResult& r);
// The items of the set and restore documents.
JsonNode OutcomesJson(const MenuModel& model, const ApplyResult& r);
// "ok", "unconfirmed" or "error" for an exit status.
std::string ResultWord(int exit);

}  // namespace qv::ctl
