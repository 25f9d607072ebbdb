#include "Changes.h"

#include "GlobalStrings.h"
#include "ItemJson.h"
#include "Output.h"
#include "Reading.h"

#include <iostream>

namespace qv::ctl {
namespace {

// The changes still to be sent, each with the index of its outcome.
struct TPending {
  std::vector<TChange> Changes;
  std::vector<std::size_t> Outcome;
};

// Exit status 3 for a value not confirmed, unless the run already failed.
void NotConfirmed(TApplyResult& r) {
  if (r.Exit == kExitOk) r.Exit = kExitDiffers;
}

// The printer's values before the write. False when it cannot be read:
// nothing is sent then.
bool ReadValuesBefore(TPrinterSession& session, TApplyResult& r) {
  std::vector<std::uint8_t> pages;
  for (const TOutcome& o : r.Outcomes) pages.push_back(o.Change.Ref.Page);
  if (!ReadPages(session, pages)) {
    r.Exit = kExitError;
    r.Error = OneLineText(g_GlobalString.PrinterStatusError);
    for (TOutcome& o : r.Outcomes) o.Status = "not-sent";
    return false;
  }
  for (TOutcome& o : r.Outcomes) o.From = session.Current(o.Change.Ref);
  return true;
}

// Marks what the printer already holds as skipped; the rest is pending.
TPending SkipWhatIsHeld(const TSchemeOptions2& model, TApplyResult& r) {
  TPending pending;
  for (std::size_t i = 0; i < r.Outcomes.size(); ++i) {
    TOutcome& o = r.Outcomes[i];
    if (HoldsValue(model, o.Change.Ref, o.From, o.Change.Value)) {
      o.Status = "skipped";
      continue;
    }
    pending.Changes.push_back(o.Change);
    pending.Outcome.push_back(i);
  }
  return pending;
}

TJson CommandJson(const TSchemeOptions2& model, const TBytes& bytes, const TCommand& command,
                  const TPending& pending, bool sent) {
  TJson j = TJson::Object();
  j.Set("bytes", SpacedHex(bytes));
  TJson items = TJson::Array();
  for (std::size_t k : command.Changes) items.Push(RefName(model, pending.Changes[k].Ref));
  j.Set("items", std::move(items));
  j.Set("sent", sent);
  return j;
}

void WriteFailed(const TPrinterSession& session, TApplyResult& r) {
  r.Exit = kExitError;
  r.Error = OneLineText(session.Route() == TRoute::Raw ? g_GlobalString.SetPrinterFailRetry
                                                       : g_GlobalString.SetPrinterFail);
  PrinterMessage(session.Name(), r.Error);
}

// Sends the pending changes' commands in order (none on a dry run, none
// after one that failed); the indices of the outcomes sent.
std::vector<std::size_t> SendCommands(TPrinterSession& session, const TPending& pending, bool dryRun,
                                      TApplyResult& r) {
  const TSchemeOptions2& model = session.Model();
  bool failed = false;
  std::vector<std::size_t> sent;
  for (const TCommand& command : ComposeCommands(model, pending.Changes)) {
    const TBytes bytes = HexStrToBytes(command.Hex);
    bool ok = false;
    std::string status;
    if (dryRun) {
      status = "would-send";
    } else if (failed) {
      status = "not-sent";
    } else if ((ok = session.Send(bytes))) {
      status = "sent";
    } else {
      status = "failed";
      failed = true;
      WriteFailed(session, r);
    }
    r.Commands.Push(CommandJson(model, bytes, command, pending, ok));
    for (std::size_t k : command.Changes) {
      r.Outcomes[pending.Outcome[k]].Status = status;
      if (ok) sent.push_back(pending.Outcome[k]);
    }
  }
  return sent;
}

// A route that cannot read: what was sent stays unconfirmed.
void CannotConfirm(const TPrinterSession& session, const std::vector<std::size_t>& sent, TApplyResult& r) {
  for (std::size_t i : sent) r.Outcomes[i].Status = "unconfirmed";
  NotConfirmed(r);
  PrinterMessage(session.Name(), "sent as " + session.RouteText() +
                                     ": the printer cannot be read back there, so the values are not confirmed");
}

// Reads the pages written once more; false when one of them fails.
bool ReadBack(TPrinterSession& session, const std::vector<std::size_t>& sent, const TApplyResult& r) {
  session.PauseBeforeRead();
  std::vector<std::uint8_t> pages;
  for (std::size_t i : sent) pages.push_back(r.Outcomes[i].Change.Ref.Page);
  for (std::uint8_t page : UniquePages(pages))
    if (!session.ReadPage(page)) return false;
  return true;
}

// Confirms each value sent by the value read back.
void Confirm(const TPrinterSession& session, const std::vector<std::size_t>& sent, TApplyResult& r) {
  const TSchemeOptions2& model = session.Model();
  bool mismatch = false;
  for (std::size_t i : sent) {
    TOutcome& o = r.Outcomes[i];
    o.ReadBack = session.Current(o.Change.Ref);
    const bool same = HoldsValue(model, o.Change.Ref, o.ReadBack, o.Change.Value);
    o.Status = same ? "confirmed" : "mismatch";
    mismatch = mismatch || !same;
  }
  if (mismatch) {
    PrinterMessage(session.Name(), OneLineText(g_GlobalString.SetPrinterFail));
    NotConfirmed(r);
  }
}

// Written, but the printer did not answer the read-back.
void NotReadBack(const TPrinterSession& session, const std::vector<std::size_t>& sent, TApplyResult& r) {
  for (std::size_t i : sent) r.Outcomes[i].Status = "not-read-back";
  PrinterMessage(session.Name(), OneLineText(g_GlobalString.SetPrinterTimeout));
  NotConfirmed(r);
}

// "confirmed", "would be sent (dry run)", ... for the line of an item.
std::string StatusText(const TPrinterSession& session, const TOutcome& o) {
  const std::string& s = o.Status;
  if (s == "confirmed") return "confirmed";
  if (s == "would-send") return "would be sent (dry run)";
  if (s == "unconfirmed") return "sent, not confirmed (" + session.RouteText() + ")";
  if (s == "not-read-back") return "sent, NOT confirmed: the printer could not be read back";
  if (s == "mismatch") return "NOT confirmed: the printer reports " + ValueText(session.Model(), o.Change.Ref, o.ReadBack);
  if (s == "failed") return "the write FAILED";
  return "not sent";
}

}  // namespace

TApplyResult ApplyChanges(TPrinterSession& session, const std::vector<TChange>& changes, bool dryRun) {
  TApplyResult r;
  for (const TChange& c : changes) r.Outcomes.push_back({c, kNoValue, kNoValue, ""});
  if (session.CanRead() && !ReadValuesBefore(session, r)) return r;
  const TPending pending = SkipWhatIsHeld(session.Model(), r);
  const std::vector<std::size_t> sent = SendCommands(session, pending, dryRun, r);
  if (dryRun || sent.empty()) return r;
  if (!session.CanRead()) CannotConfirm(session, sent, r);
  else if (!ReadBack(session, sent, r)) NotReadBack(session, sent, r);
  else Confirm(session, sent, r);
  return r;
}

void PrintOutcomes(const TPrinterSession& session, const TApplyResult& r, bool listSkipped) {
  const TSchemeOptions2& model = session.Model();
  std::vector<std::string> skipped;
  for (const TOutcome& o : r.Outcomes) {
    const TItemRef& ref = o.Change.Ref;
    const std::string head = "  " + RefName(model, ref) + "  " + ItemOf(model, ref).Title;
    const std::string to = ValueText(model, ref, o.Change.Value);
    if (o.Status == "skipped") {
      if (listSkipped) std::cout << head << ": already " << to << ", skipped\n";
      else skipped.push_back(RefName(model, ref));
      continue;
    }
    const std::string from = o.From != kNoValue ? ValueText(model, ref, o.From) + " -> " : "-> ";
    std::cout << head << ": " << from << to << ": " << StatusText(session, o) << "\n";
  }
  if (!skipped.empty()) {
    std::cout << "  already held, skipped (" << skipped.size() << "):";
    for (const std::string& s : skipped) std::cout << " " << s;
    std::cout << "\n";
  }
}

void PrintDryRunBytes(const TPrinterSession& session, const TApplyResult& r) {
  std::vector<TChange> pending;
  for (const TOutcome& o : r.Outcomes)
    if (o.Status == "would-send") pending.push_back(o.Change);
  for (const TCommand& c : ComposeCommands(session.Model(), pending))
    std::cout << "  would send (" << session.RouteText() << "): " << SpacedHex(HexStrToBytes(c.Hex)) << "\n";
}

TJson OutcomesJson(const TSchemeOptions2& model, const TApplyResult& r) {
  TJson items = TJson::Array();
  for (const TOutcome& o : r.Outcomes) {
    TJson j = ItemJson(model, o.Change.Ref);
    j.Set("from", JsonValue(o.From));
    j.Set("from_title", JsonValueTitle(model, o.Change.Ref, o.From));
    j.Set("to", JsonValue(o.Change.Value));
    j.Set("to_title", JsonValueTitle(model, o.Change.Ref, o.Change.Value));
    j.Set("read_back", JsonValue(o.ReadBack));
    j.Set("status", o.Status);
    items.Push(std::move(j));
  }
  return items;
}

std::string ResultWord(int exit) {
  switch (exit) {
    case kExitOk: return "ok";
    case kExitDiffers: return "unconfirmed";
    default: return "error";
  }
}

}  // namespace qv::ctl
