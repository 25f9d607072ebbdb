#include "Changes.h"

#include "GlobalStrings.h"
#include "ItemJson.h"
#include "Output.h"
#include "Reading.h"

#include <iostream>

namespace qv::ctl {
namespace {

// The changes still to be sent, each with the index of its outcome.
struct Pending {
  std::vector<ValueChange> Changes;
  std::vector<std::size_t> Outcome;
};

// Exit status 3 for a value not confirmed, unless the run already failed.
void NotConfirmed(ApplyResult& r) {
  if (r.Exit == kExitOk) r.Exit = kExitDiffers;
}

// The printer's values before the write. False when it cannot be read:
// nothing is sent then.
bool ReadValuesBefore(QvctlSession& session, ApplyResult& r) {
  std::vector<std::uint8_t> pages;
  for (const Outcome& o : r.Outcomes) pages.push_back(o.Change.Ref.Page);
  if (!ReadPages(session, pages)) {
    r.Exit = kExitError;
    r.Error = OneLineText(g_GlobalString.PrinterStatusError);
    for (Outcome& o : r.Outcomes) o.Status = "not-sent";
    return false;
  }
  for (Outcome& o : r.Outcomes) o.From = session.Current(o.Change.Ref);
  return true;
}

// Marks what the printer already holds as skipped; the rest is pending.
Pending SkipWhatIsHeld(const MenuModel& model, ApplyResult& r) {
  Pending pending;
  for (std::size_t i = 0; i < r.Outcomes.size(); ++i) {
    Outcome& o = r.Outcomes[i];
    if (HoldsValue(model, o.Change.Ref, o.From, o.Change.Value)) {
      o.Status = "skipped";
      continue;
    }
    pending.Changes.push_back(o.Change);
    pending.Outcome.push_back(i);
  }
  return pending;
}

JsonNode CommandJson(const MenuModel& model, const Bytes& bytes, const Command& command,
                  const Pending& pending, bool sent) {
  JsonNode j = JsonNode::Object();
  j.Set("bytes", SpacedHex(bytes));
  JsonNode items = JsonNode::Array();
  for (std::size_t k : command.Changes) items.Push(RefName(model, pending.Changes[k].Ref));
  j.Set("items", std::move(items));
  j.Set("sent", sent);
  return j;
}

void WriteFailed(const QvctlSession& session, ApplyResult& r) {
  r.Exit = kExitError;
  r.Error = OneLineText(session.Route() == SettingsRoute::Raw ? g_GlobalString.SetPrinterFailRetry
                                                       : g_GlobalString.SetPrinterFail);
  session.Out().PrinterMessage(session.Name(), r.Error);
}

// Sends the pending changes' commands in order (none on a dry run, none
// after one that failed); the indices of the outcomes sent.
std::vector<std::size_t> SendCommands(QvctlSession& session, const Pending& pending, bool dryRun,
                                      ApplyResult& r) {
  const MenuModel& model = session.Model();
  bool failed = false;
  std::vector<std::size_t> sent;
  for (const Command& command : ComposeCommands(model, pending.Changes)) {
    const Bytes bytes = HexStrToBytes(command.Hex);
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
void CannotConfirm(const QvctlSession& session, const std::vector<std::size_t>& sent, ApplyResult& r) {
  for (std::size_t i : sent) r.Outcomes[i].Status = "unconfirmed";
  NotConfirmed(r);
  session.Out().PrinterMessage(session.Name(), "sent as " + session.RouteText() +
                                     ": the printer cannot be read back there, so the values are not confirmed");
}

// Reads the pages written once more; false when one of them fails.
bool ReadBack(QvctlSession& session, const std::vector<std::size_t>& sent, const ApplyResult& r) {
  session.PauseBeforeRead();
  std::vector<std::uint8_t> pages;
  for (std::size_t i : sent) pages.push_back(r.Outcomes[i].Change.Ref.Page);
  for (std::uint8_t page : UniquePages(pages))
    if (!session.ReadPage(page)) return false;
  return true;
}

// Confirms each value sent by the value read back.
void Confirm(const QvctlSession& session, const std::vector<std::size_t>& sent, ApplyResult& r) {
  const MenuModel& model = session.Model();
  bool mismatch = false;
  for (std::size_t i : sent) {
    Outcome& o = r.Outcomes[i];
    o.ReadBack = session.Current(o.Change.Ref);
    const bool same = HoldsValue(model, o.Change.Ref, o.ReadBack, o.Change.Value);
    o.Status = same ? "confirmed" : "mismatch";
    mismatch = mismatch || !same;
  }
  if (mismatch) {
    session.Out().PrinterMessage(session.Name(), OneLineText(g_GlobalString.SetPrinterFail));
    NotConfirmed(r);
  }
}

// Written, but the printer did not answer the read-back.
void NotReadBack(const QvctlSession& session, const std::vector<std::size_t>& sent, ApplyResult& r) {
  for (std::size_t i : sent) r.Outcomes[i].Status = "not-read-back";
  session.Out().PrinterMessage(session.Name(), OneLineText(g_GlobalString.SetPrinterTimeout));
  NotConfirmed(r);
}

// "confirmed", "would be sent (dry run)", ... for the line of an item.
std::string StatusText(const QvctlSession& session, const Outcome& o) {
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

ApplyResult ApplyChanges(QvctlSession& session, const std::vector<ValueChange>& changes, bool dryRun) {
  ApplyResult r;
  for (const ValueChange& c : changes) r.Outcomes.push_back({c, kNoValue, kNoValue, ""});
  if (session.CanRead() && !ReadValuesBefore(session, r)) return r;
  const Pending pending = SkipWhatIsHeld(session.Model(), r);
  const std::vector<std::size_t> sent = SendCommands(session, pending, dryRun, r);
  if (dryRun || sent.empty()) return r;
  if (!session.CanRead()) CannotConfirm(session, sent, r);
  else if (!ReadBack(session, sent, r)) NotReadBack(session, sent, r);
  else Confirm(session, sent, r);
  return r;
}

void PrintOutcomes(const QvctlSession& session, const ApplyResult& r, bool listSkipped) {
  const MenuModel& model = session.Model();
  std::ostream& out = session.Out().Data();
  std::vector<std::string> skipped;
  for (const Outcome& o : r.Outcomes) {
    const ItemRef& ref = o.Change.Ref;
    const std::string head = "  " + RefName(model, ref) + "  " + ItemOf(model, ref).Title;
    const std::string to = ValueText(model, ref, o.Change.Value);
    if (o.Status == "skipped") {
      if (listSkipped) out << head << ": already " << to << ", skipped\n";
      else skipped.push_back(RefName(model, ref));
      continue;
    }
    const std::string from = o.From != kNoValue ? ValueText(model, ref, o.From) + " -> " : "-> ";
    out << head << ": " << from << to << ": " << StatusText(session, o) << "\n";
  }
  if (!skipped.empty()) {
    out << "  already held, skipped (" << skipped.size() << "):";
    for (const std::string& s : skipped) out << " " << s;
    out << "\n";
  }
}

void PrintDryRunBytes(const QvctlSession& session, const ApplyResult& r) {
  std::ostream& out = session.Out().Data();
  std::vector<ValueChange> pending;
  for (const Outcome& o : r.Outcomes)
    if (o.Status == "would-send") pending.push_back(o.Change);
  for (const Command& c : ComposeCommands(session.Model(), pending))
    out << "  would send (" << session.RouteText() << "): " << SpacedHex(HexStrToBytes(c.Hex)) << "\n";
}

JsonNode OutcomesJson(const MenuModel& model, const ApplyResult& r) {
  JsonNode items = JsonNode::Array();
  for (const Outcome& o : r.Outcomes) {
    JsonNode j = ItemJson(model, o.Change.Ref);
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
