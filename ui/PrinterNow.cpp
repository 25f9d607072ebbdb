/*
 * Condenses the state of a session's printer, and the outcome of a write, into small values that a
 * window can act on. FindPrinterNow fills its answer in steps, each of which needs the one before,
 * so a later flag is never true while an earlier one is false.
 */
#include "PrinterNow.h"

#include <algorithm>

namespace qv::ui {

PrinterNow FindPrinterNow(PrinterSession& session) {
  PrinterNow now;
  const PrinterSession::PortState state = session.QueryPort();
  now.known = state.known && !session.PrinterName().empty();
  now.online = now.known && state.online;
  now.port = state.port;
  if (!now.online) return now;
  // FindRoute returns the reason for a failure, so an empty result means the route was found.
  now.found = !session.FindRoute();
  now.canRead = now.found && session.CanRead();
  return now;
}

namespace {

// The order of the tests is the ranking: one Mismatch among nine confirmed items gives Mismatch.
// Skipped items are not tested for, so a report holding nothing else counts as Confirmed.
template <class Outcomes>
WriteResult Worst(const Outcomes& outcomes, bool failed) {
  if (failed) return WriteResult::Failed;
  const auto any = [&](ChangeStatus status) {
    return std::any_of(outcomes.begin(), outcomes.end(), [&](const auto& o) { return o.Status == status; });
  };
  if (any(ChangeStatus::Failed)) return WriteResult::Failed;
  if (any(ChangeStatus::NotSent)) return WriteResult::NothingSent;
  if (any(ChangeStatus::Mismatch)) return WriteResult::Mismatch;
  if (any(ChangeStatus::NotReadBack)) return WriteResult::NotReadBack;
  if (any(ChangeStatus::Unconfirmed) || any(ChangeStatus::Sent)) return WriteResult::SentUnconfirmed;
  return WriteResult::Confirmed;
}

}  // namespace

WriteResult ResultOf(const ApplyReport& report) {
  // A command sent without items (the group command with nothing chosen)
  // is confirmed by having been written.
  return Worst(report.Outcomes, report.Failed);
}

WriteResult ResultOf(const CardWriteReport& report) { return Worst(report.Outcomes, report.Failed); }

}  // namespace qv::ui
