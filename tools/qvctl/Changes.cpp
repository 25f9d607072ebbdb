/*
 * Carries changes to a printer through the core and turns what came of them into text or JSON.
 * `ApplyChanges` puts the core's report into an `ApplyResult`, and `PrintOutcomes`,
 * `PrintDryRunBytes`, `OutcomesJson` and `ResultWord` work from that result. `FollowLineSettings`
 * takes no result: it asks the session itself whether the queue's URI is out of step, so it has to
 * run after `ApplyChanges` on the same session.
 */
#include "Changes.h"

#include "GlobalStrings.h"
#include "ItemJson.h"
#include "Output.h"
#include "Reading.h"

#include <iostream>

namespace qv::ctl {
namespace {

// `command.Outcomes` holds positions in `r.Outcomes`, not items, so `r` must already hold the
// outcomes of the same report. One command may cover several items: positions 0 and 2 give the
// names of the first and the third change.
JsonNode CommandJson(const MenuModel& model, const CommandSent& command, const ApplyResult& r) {
  JsonNode j = JsonNode::Object();
  j.Set("bytes", SpacedHex(command.Data));
  JsonNode items = JsonNode::Array();
  for (std::size_t i : command.Outcomes) items.Push(RefName(model, r.Outcomes[i].Change.Ref));
  j.Set("items", std::move(items));
  j.Set("sent", command.Sent);
  return j;
}

// "confirmed", "would be sent (dry run)", ... for the line of an item.
std::string StatusText(const QvctlSession& session, const Outcome& o) {
  switch (o.Status) {
    case ChangeStatus::Confirmed: return "confirmed";
    case ChangeStatus::WouldSend: return "would be sent (dry run)";
    case ChangeStatus::Unconfirmed: return "sent, not confirmed (" + session.RouteText() + ")";
    case ChangeStatus::NotReadBack: return "sent, NOT confirmed: the printer could not be read back";
    case ChangeStatus::Mismatch:
      return "NOT confirmed: the printer reports " + ValueText(session.Model(), o.Change.Ref, o.ReadBack);
    case ChangeStatus::Failed: return "the write FAILED";
    // Covers the statuses without a text of their own; a skipped item does not get here from
    // `PrintOutcomes`, which handles it first.
    default: return "not sent";
  }
}

}  // namespace

ApplyResult ApplyChanges(QvctlSession& session, const std::vector<ValueChange>& changes, bool dryRun) {
  // A dry run must not announce a line change, as no new settings reach the printer.
  if (!dryRun) {
    std::vector<PrinterSession::ItemSetting> settings;
    for (const ValueChange& c : changes) settings.push_back({c.Ref.Page, c.Ref.Index, c.Value});
    session.Session().ExpectLineChange(settings);
  }
  ApplyReport report = qv::ApplyChanges(session.Session(), changes, dryRun);
  for (const std::string& note : report.Notes) session.Out().PrinterMessage(session.Name(), note);
  ApplyResult r;
  // A failure outranks a missing confirmation: a report with both set gives kExitError, not
  // kExitDiffers.
  r.Exit = report.Failed ? kExitError : report.Unconfirmed ? kExitDiffers : kExitOk;
  r.Error = std::move(report.Error);
  // Must come before the loop below, as `CommandJson` looks up each command's items in
  // `r.Outcomes`.
  r.Outcomes = std::move(report.Outcomes);
  for (const CommandSent& command : report.Commands) r.Commands.Push(CommandJson(session.Model(), command, r));
  return r;
}

JsonNode FollowLineSettings(QvctlSession& session, bool updateQueue) {
  const auto change = session.Session().QueueUriChangeNeeded();
  if (!change) return JsonNode();
  JsonNode j = JsonNode::Object();
  j.Set("uri", change->uri);
  j.Set("command", change->command);
  bool updated = false;
  if (!updateQueue) {
    session.Out().PrinterMessage(session.Name(),
                                 OneLineText(FormatText(g_GlobalString.QueueUriMustChange, change->command)));
  } else if (const auto why = session.Session().UpdateQueueUri(*change); !why) {
    // An empty `why` means the queue was updated; otherwise it holds the reason, which the branch
    // below still has in scope.
    updated = true;
    session.Out().PrinterMessage(session.Name(), OneLineText(FormatText(g_GlobalString.QueueUriChanged, change->uri)));
  } else {
    session.Out().PrinterMessage(
        session.Name(), OneLineText(FormatTextInOrder(g_GlobalString.QueueUriNotChanged, {*why, change->command})));
  }
  j.Set("updated", updated);
  return j;
}

void PrintOutcomes(const QvctlSession& session, const ApplyResult& r, bool listSkipped) {
  const MenuModel& model = session.Model();
  std::ostream& out = session.Out().Data();
  std::vector<std::string> skipped;
  for (const Outcome& o : r.Outcomes) {
    const ItemRef& ref = o.Change.Ref;
    const std::string head = "  " + RefName(model, ref) + "  " + ItemOf(model, ref).Title;
    const std::string to = ValueText(model, ref, o.Change.Value);
    if (o.Status == ChangeStatus::Skipped) {
      if (listSkipped) out << head << ": already " << to << ", skipped\n";
      else skipped.push_back(RefName(model, ref));
      continue;
    }
    // Without an earlier reading only the arrow and the new value appear: "-> B" instead of "A ->
    // B".
    const std::string from = o.From != kNoValue ? ValueText(model, ref, o.From) + " -> " : "-> ";
    out << head << ": " << from << to << ": " << StatusText(session, o) << "\n";
  }
  if (!skipped.empty()) {
    out << "  already held, skipped (" << skipped.size() << "):";
    for (const std::string& s : skipped) out << " " << s;
    out << "\n";
  }
}

// Composes the bytes afresh from the outcomes marked `WouldSend` and does not use `r.Commands`,
// which restore has already moved into its document when it calls this. Of three changes with one
// skipped, two are composed.
void PrintDryRunBytes(const QvctlSession& session, const ApplyResult& r) {
  std::ostream& out = session.Out().Data();
  std::vector<ValueChange> pending;
  for (const Outcome& o : r.Outcomes)
    if (o.Status == ChangeStatus::WouldSend) pending.push_back(o.Change);
  for (const ChangeCommand& c : ComposeCommands(session.Model(), pending))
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
    j.Set("status", StatusKey(o.Status));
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
