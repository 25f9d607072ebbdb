// qvctl set: writes the values named and confirms them by reading back.
#include "CommandEntries.h"
#include "GlobalStrings.h"

#include "Changes.h"
#include "Commands.h"
#include "ItemJson.h"
#include "Output.h"

#include <iostream>

namespace qv::ctl {
namespace {

void CheckSetArguments(const Args& a) {
  if (a.Positional.size() < 2) throw EUsage("set takes a PRINTER and at least one ITEM=VALUE");
  for (std::size_t i = 1; i < a.Positional.size(); ++i)
    if (a.Positional[i].find('=') == std::string::npos)
      throw EUsage("\"" + a.Positional[i] + "\" is not ITEM=VALUE");
  if (a.Port && a.Port->empty()) throw EUsage("--port needs a port name");
}

// The change one ITEM=VALUE argument names, unless it names no item, an
// item named before or a value the item does not list (then the message is
// given and nullopt returned).
std::optional<ValueChange> ChangeNamed(const QvctlSession& session, const std::string& argument,
                                   const std::vector<ValueChange>& before) {
  const MenuModel& model = session.Model();
  const std::string arg = ArgumentText(argument);
  const std::size_t eq = arg.find('=');
  std::string error;
  const auto ref = FindItem(model, arg.substr(0, eq), &error);
  if (!ref) {
    session.Out().PrinterMessage(session.Name(), error + "\nnothing was sent");
    return std::nullopt;
  }
  for (const ValueChange& c : before)
    if (c.Ref == *ref) {
      session.Out().PrinterMessage(session.Name(), RefName(model, *ref) + " is named twice; nothing was sent");
      return std::nullopt;
    }
  const auto value = FindValue(ItemOf(model, *ref), arg.substr(eq + 1), &error);
  if (!value) {
    session.Out().PrinterMessage(session.Name(), error + "\nnothing was sent");
    return std::nullopt;
  }
  return ValueChange{*ref, *value};
}

// Every change the arguments name; nullopt when one of them is refused.
std::optional<std::vector<ValueChange>> ChangesNamed(const QvctlSession& session, const Args& a) {
  std::vector<ValueChange> changes;
  for (std::size_t i = 1; i < a.Positional.size(); ++i) {
    const auto change = ChangeNamed(session, a.Positional[i], changes);
    if (!change) return std::nullopt;
    changes.push_back(*change);
  }
  return changes;
}

void PrintSetResult(ConsoleOutput& out, const QvctlSession& session, const Args& a, ApplyResult& r,
                    JsonNode queueUri) {
  if (a.Json) {
    JsonNode doc = PrinterHeadJson(session);
    doc.Set("dry_run", a.DryRun);
    doc.Set("items", OutcomesJson(session.Model(), r));
    doc.Set("commands", std::move(r.Commands));
    if (!queueUri.IsNull()) doc.Set("queue_uri", std::move(queueUri));
    doc.Set("result", ResultWord(r.Exit));
    if (!r.Error.empty()) doc.Set("error", r.Error);
    out.PrintJson(doc);
    return;
  }
  out.Data() << session.Name() << " (" << session.RouteText() << ")\n";
  PrintOutcomes(session, r, true);
  if (a.DryRun) PrintDryRunBytes(session, r);
}

}  // namespace

int CmdSet(const Args& a, ConsoleOutput& out) {
  CheckSetArguments(a);
  QvctlSession session(out);
  if (auto why = session.Open(a.Positional[0], a.Port.value_or(""))) {
    out.PrinterMessage(a.Positional[0], *why);
    return kExitError;
  }
  const auto changes = ChangesNamed(session, a);
  if (!changes) return kExitUsage;
  if (!session.CanRead())
    session.Out().PrinterMessage(session.Name(), "the printer is reached by " + session.RouteText() +
                                       ": its values cannot be read, so every value named is " +
                                       (a.DryRun ? "shown as it would be sent" : "sent without comparing"));
  // A serial printer's own line settings: the line follows them for the
  // read-back (ApplyChanges), and the queue must follow too.
  ApplyResult r = ApplyChanges(session, *changes, a.DryRun);
  JsonNode queueUri = FollowLineSettings(session, a.UpdateQueue);
  PrintSetResult(out, session, a, r, std::move(queueUri));
  return r.Exit;
}

}  // namespace qv::ctl
