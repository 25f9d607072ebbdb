// qvctl restore and diff: printers against a settings profile, several at
// once (PrinterJobs.h), a result per printer in the order named and a summary.
#include "CommandEntries.h"

#include "Changes.h"
#include "Commands.h"
#include "GlobalStrings.h"
#include "ItemJson.h"
#include "Output.h"
#include "PrinterJobs.h"
#include "ProfileFit.h"
#include "Reading.h"

#include <iostream>

namespace qv::ctl {
namespace {

struct Summary {
  int Printers = 0, Good = 0, Differ = 0, Failed = 0;
  JsonNode Json() const {
    JsonNode j = JsonNode::Object();
    j.Set("printers", Printers);
    j.Set("ok", Good);
    j.Set("differ", Differ);
    j.Set("failed", Failed);
    return j;
  }
  void Count(int exit) {
    ++Printers;
    if (exit == kExitOk) ++Good;
    else if (exit == kExitDiffers) ++Differ;
    else ++Failed;
  }
  int Exit() const { return Failed ? kExitError : Differ ? kExitDiffers : kExitOk; }
};

// One printer of the run: its part of the document, its exit status and
// the error that ended it.
struct PrinterRun {
  std::string Name;
  JsonNode Json = JsonNode::Object();
  int Exit = kExitOk;
  std::string Error;
};

// The profile fitted to the printer's menu; the misfits are named and go
// into the printer's document with the menu it was read with.
ProfileFit FitToPrinter(const QvctlSession& session, const SettingsProfile& profile, PrinterRun& run) {
  run.Json.Set("model", session.ModelName());
  run.Json.Set("menu_hash", session.MenuHash());
  run.Json.Set("menu_matches", profile.MenuHash.empty() || profile.MenuHash == session.MenuHash());
  ProfileFit fit = FitProfile(session.Model(), profile);
  NameMisfits(session.Out(), run.Name, fit);
  run.Json.Set("missing", StringsJson(fit.Missing));
  run.Json.Set("refused", StringsJson(fit.Refused));
  return fit;
}

bool Misfit(const ProfileFit& fit) { return !fit.Missing.empty() || !fit.Refused.empty(); }

void RestorePrinter(QvctlSession& session, const Args& a, const ProfileFit& fit, PrinterRun& run) {
  // A serial printer's own line settings in the profile: the line follows
  // them for the read-back (ApplyChanges), and the queue must follow too.
  ApplyResult r = ApplyChanges(session, fit.Wanted, a.DryRun);
  JsonNode queueUri = FollowLineSettings(session, a.UpdateQueue);
  run.Exit = r.Exit == kExitOk && Misfit(fit) ? kExitDiffers : r.Exit;
  run.Error = r.Error;
  run.Json.Set("items", OutcomesJson(session.Model(), r));
  run.Json.Set("commands", std::move(r.Commands));
  if (!queueUri.IsNull()) run.Json.Set("queue_uri", std::move(queueUri));
  if (a.Json) return;
  session.Out().Data() << run.Name << " (" << session.RouteText() << ")\n";
  PrintOutcomes(session, r, false);
  if (a.DryRun) PrintDryRunBytes(session, r);
}

// One item whose value differs from the profile: its JSON, and its line
// unless the run prints JSON.
JsonNode Difference(Output& out, const MenuModel& model, const ValueChange& c, std::int32_t now, const Args& a,
                    const std::string& printer) {
  JsonNode d = ItemJson(model, c.Ref);
  d.Set("printer", JsonValue(now));
  d.Set("printer_title", JsonValueTitle(model, c.Ref, now));
  d.Set("profile", JsonValue(c.Value));
  d.Set("profile_title", JsonValueTitle(model, c.Ref, c.Value));
  if (!a.Json)
    out.Data() << printer << ": " << RefName(model, c.Ref) << "  " << ItemOf(model, c.Ref).Title << ": printer "
              << ValueText(model, c.Ref, now) << ", profile " << ValueText(model, c.Ref, c.Value) << "\n";
  return d;
}

void DiffPrinter(QvctlSession& session, const Args& a, const ProfileFit& fit, PrinterRun& run) {
  std::vector<std::uint8_t> pages;
  for (const ValueChange& c : fit.Wanted) pages.push_back(c.Ref.Page);
  if (!ReadPages(session, pages)) {
    run.Exit = kExitError;
    run.Error = OneLineText(g_GlobalString.PrinterStatusError);
    return;
  }
  const MenuModel& model = session.Model();
  JsonNode diffs = JsonNode::Array();
  for (const ValueChange& c : fit.Wanted) {
    const std::int32_t now = session.Current(c.Ref);
    if (!HoldsValue(model, c.Ref, now, c.Value)) diffs.Push(Difference(session.Out(), model, c, now, a, run.Name));
  }
  if (!a.Json) {
    std::ostream& out = session.Out().Data();
    for (const auto& m : fit.Missing) out << run.Name << ": " << m << "  not in the printer's menu\n";
    for (const auto& m : fit.Refused) out << run.Name << ": " << m << "  not a value of the printer's menu\n";
  }
  run.Exit = !diffs.Empty() || Misfit(fit) ? kExitDiffers : kExitOk;
  run.Json.Set("differences", std::move(diffs));
}

// Opens the printer, fits the profile to it and restores or compares it.
// Whatever goes wrong ends this printer only.
PrinterRun RunOnPrinter(Output& out, const std::string& name, const Args& a, const SettingsProfile& profile,
                        bool restore) {
  PrinterRun run;
  run.Name = name;
  run.Json.Set("printer", name);
  try {
    QvctlSession session(out);
    if (!OpenForReading(session, name, &run.Error)) {
      run.Exit = kExitError;
    } else if (auto refusal = ModelRefusal(session, profile, a.Force)) {
      run.Error = *refusal;
      out.PrinterMessage(name, run.Error);
      run.Exit = kExitError;
    } else {
      const ProfileFit fit = FitToPrinter(session, profile, run);
      if (restore) RestorePrinter(session, a, fit, run);
      else DiffPrinter(session, a, fit, run);
    }
  } catch (const std::exception& e) {
    run.Error = OneLineText(e.what());
    out.PrinterMessage(name, run.Error);
    run.Exit = kExitError;
  }
  return run;
}

// The result word of a printer, or of the run, for its exit status.
std::string ResultOf(int exit, bool restore) {
  return exit == kExitError ? "error"
         : restore          ? (exit == kExitOk ? "ok" : "unconfirmed")
                            : (exit == kExitOk ? "match" : "differs");
}

// The printer's result in its document, and its line.
void ReportPrinter(Output& out, PrinterRun& run, const Args& a, bool restore) {
  const std::string result = ResultOf(run.Exit, restore);
  run.Json.Set("result", result);
  if (!run.Error.empty()) run.Json.Set("error", run.Error);
  if (a.Json) return;
  out.Data() << run.Name << ": " << result;
  if (!run.Error.empty()) out.Data() << ": " << run.Error;
  out.Data() << "\n";
}

void PrintSummary(ConsoleOutput& out, const Args& a, bool restore, const std::string& file,
                  const SettingsProfile& profile, JsonNode printers, const Summary& summary) {
  if (a.Json) {
    JsonNode doc = JsonNode::Object();
    doc.Set("profile", file);
    doc.Set("model", profile.Model);
    doc.Set("dry_run", restore && a.DryRun);
    doc.Set("printers", std::move(printers));
    doc.Set("summary", summary.Json());
    doc.Set("result", ResultOf(summary.Exit(), restore));
    out.PrintJson(doc);
    return;
  }
  out.Data() << "summary: " << summary.Printers << " printer(s), " << summary.Good
            << (restore ? " restored, " : " match, ") << summary.Differ
            << (restore ? " not confirmed, " : " differ, ") << summary.Failed << " failed\n";
}

int RestoreOrDiff(const Args& a, ConsoleOutput& out, bool restore) {
  if (a.Positional.size() < 2) throw EUsage(a.Command + " takes at least one PRINTER and the profile FILE");
  const std::vector<std::string> named(a.Positional.begin(), a.Positional.end() - 1);
  const std::size_t jobs = JobCount(a, named.size());
  const std::string file = a.Positional.back();
  const auto profile = LoadProfile(out, file);
  if (!profile) return kExitError;
  const std::vector<std::string> names = NamedOnce(out, named);
  std::vector<PrinterRun> runs(names.size());
  Summary summary;
  JsonNode printers = JsonNode::Array();
  const auto work = [&](std::size_t i, Output& printerOut) {
    runs[i] = RunOnPrinter(printerOut, names[i], a, *profile, restore);
  };
  const auto done = [&](std::size_t i) {
    summary.Count(runs[i].Exit);
    ReportPrinter(out, runs[i], a, restore);
    printers.Push(std::move(runs[i].Json));
  };
  ForEachPrinter(out, names, jobs, work, done);
  PrintSummary(out, a, restore, file, *profile, std::move(printers), summary);
  return summary.Exit();
}

}  // namespace

int CmdRestore(const Args& a, ConsoleOutput& out) { return RestoreOrDiff(a, out, true); }
int CmdDiff(const Args& a, ConsoleOutput& out) { return RestoreOrDiff(a, out, false); }

}  // namespace qv::ctl
