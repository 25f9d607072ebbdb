// Writing values to a printer, as set and restore do: read first and skip
// what the printer holds, send the rest, confirm by reading back where the
// route can read, and report per item.
#pragma once

#include "Commands.h"
#include "Json.h"
#include "QvctlSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ctl {

struct TOutcome {
  TChange Change;
  std::int32_t From = kNoValue;
  std::int32_t ReadBack = kNoValue;
  // skipped, would-send, not-sent, failed, sent (not yet confirmed),
  // unconfirmed, not-read-back, confirmed, mismatch (see the README)
  std::string Status;
};

struct TApplyResult {
  int Exit = kExitOk;
  std::string Error;
  std::vector<TOutcome> Outcomes;  // one per change, in the order given
  TJson Commands = TJson::Array();
};

// Writes the changes that the printer does not already hold, confirms them
// where the route can read, and reports per item. Nothing is sent when the
// printer cannot be read first (on a route that can read) or on a dry run;
// after a failed write the commands after it are not sent. Exit: 0, 1 (not
// read, a write failed) or 3 (a value not confirmed).
TApplyResult ApplyChanges(TPrinterSession& session, const std::vector<TChange>& changes, bool dryRun);

// A line per item (the skipped ones too when `listSkipped`, else named
// together at the end).
void PrintOutcomes(const TPrinterSession& session, const TApplyResult& r, bool listSkipped);
// A dry run's commands as they would be sent.
void PrintDryRunBytes(const TPrinterSession& session, const TApplyResult& r);
// The items of the set and restore documents.
TJson OutcomesJson(const TSchemeOptions2& model, const TApplyResult& r);
// "ok", "unconfirmed" or "error" for an exit status.
std::string ResultWord(int exit);

}  // namespace qv::ctl
