// qvctl backup: every page's values saved as a settings profile.
#include "CommandEntries.h"

#include "Commands.h"
#include "base/FileUtil.h"
#include "ItemJson.h"
#include "Output.h"
#include "PrinterProfile.h"
#include "Reading.h"
#include "SettingsProfile.h"

#include <iostream>

namespace qv::ctl {
namespace {

// Puts all the names into one message, so a printer with two such items gives one note, not two.
// An empty list gives no message.
void NameNotReported(Output& out, const std::string& printer, const std::vector<std::string>& notReported) {
  if (notReported.empty()) return;
  std::string text = "the printer did not report these items; they are not in the profile:";
  for (const auto& s : notReported) text += " " + s;
  out.PrinterMessage(printer, text);
}

// What backup prints: the profile itself for -o - (with --json, inside the
// document, as standard output can hold only the one), else what was saved.
void PrintBackupResult(ConsoleOutput& out, const QvctlSession& session, const Args& a, const SettingsProfile& profile,
                       const std::string& text, const std::vector<std::string>& notReported) {
  const bool toStandardOutput = *a.Output == "-";
  if (a.Json) {
    JsonNode doc = PrinterHeadJson(session);
    doc.Set("file", *a.Output);
    // Counts the entries of the profile, so the items under "not_reported" are not part of it.
    doc.Set("items", profile.EntryCount());
    doc.Set("not_reported", StringsJson(notReported));
    if (toStandardOutput) doc.Set("profile", text);
    doc.Set("result", "ok");
    out.PrintJson(doc);
  } else if (toStandardOutput) {
    out.Data() << text;
  } else {
    out.Data() << session.Name() << ": " << profile.EntryCount() << " values saved to " << *a.Output << "\n";
  }
}

}  // namespace

// Reads all the pages before it writes anything, so a failed read leaves an existing profile file
// as it was. Items the printer did not report are named but do not change the exit status: the
// backup still ends with kExitOk.
int CmdBackup(const Args& a, ConsoleOutput& out) {
  if (a.Positional.size() != 1) throw EUsage("backup takes one PRINTER");
  // The write below and `PrintBackupResult` dereference `a.Output` without a check of their own
  // and rely on this one.
  if (!a.Output || a.Output->empty()) throw EUsage("backup needs -o FILE");
  QvctlSession session(out);
  std::string error;
  if (!OpenForReading(session, a.Positional[0], &error)) return kExitError;
  const std::vector<std::uint8_t> pages = PagesOf(session.Model());
  if (!ReadPages(session, pages)) {
    out.PrinterMessage(session.Name(), "no profile was written");
    return kExitError;
  }
  // Works from the values the session holds, so `ReadPages` must have succeeded for the same
  // `pages` first.
  const PrinterProfile read = ProfileFromValues(session.Session(), pages, session.MenuHash());
  for (const std::string& note : read.Notes) out.PrinterMessage(session.Name(), note);
  // Refers into `read`, as `profile` does, so `read` has to live until the result is printed.
  const std::vector<std::string>& notReported = read.NotReported;
  const SettingsProfile& profile = *read.Profile;
  NameNotReported(out, session.Name(), notReported);
  const std::string text = FormatSettingsProfile(profile);
  // With "-" no file is written; the text goes out through `PrintBackupResult` instead.
  if (*a.Output != "-" && !WriteFileAtomically(*a.Output, text)) {
    out.Message("the profile " + *a.Output + " cannot be written (the old file, if any, is unchanged)");
    return kExitError;
  }
  PrintBackupResult(out, session, a, profile, text, notReported);
  return kExitOk;
}

}  // namespace qv::ctl
