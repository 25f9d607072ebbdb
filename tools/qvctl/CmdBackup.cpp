// qvctl backup: every page's values saved as a settings profile.
#include "CommandEntries.h"

#include "Commands.h"
#include "FileUtil.h"
#include "ItemJson.h"
#include "Output.h"
#include "ProfileFile.h"
#include "Reading.h"
#include "SettingsProfile.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>

namespace qv::ctl {
namespace {

std::string IsoTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

// The entry of an item with the value just read.
ProfileEntry EntryOf(const MenuModel& model, const ItemRef& ref, const MenuItem& item) {
  ProfileEntry e;
  e.Key = ItemKey(item);
  e.Value = item.ValueCurrent;
  e.Hex = item.nParameterByte == 3;
  e.Comment = item.Title + ": " + ValueTitle(model, ref, item.ValueCurrent);
  return e;
}

// A page of the profile from the values just read. The items the printer
// did not report are added to *notReported and left out.
ProfilePage PageOf(const QvctlSession& session, std::uint8_t p, std::vector<std::string>* notReported) {
  const MenuModel& model = session.Model();
  ProfilePage page;
  page.Page = p;
  page.Comment = PageTitle(model, p);
  for (std::int32_t k = 0; k < model.GetItemLength(p); ++k) {
    const ItemRef ref{p, k};
    const MenuItem item = ItemOf(model, ref);
    if (item.ValueCurrent == kNoValue) {
      notReported->push_back(RefName(model, ref));
      continue;
    }
    if (std::any_of(page.Entries.begin(), page.Entries.end(),
                    [&](const ProfileEntry& e) { return EqualsNoCase(e.Key, ItemKey(item)); })) {
      // A menu that gives two items of a page one code: the printer
      // reports one value for both, which the first entry holds.
      session.Out().PrinterMessage(session.Name(),
                                   RefName(model, ref) + " shares its key with an item before it; saved once");
      continue;
    }
    page.Entries.push_back(EntryOf(model, ref, item));
  }
  return page;
}

SettingsProfile ProfileOf(const QvctlSession& session, const std::vector<std::uint8_t>& pages,
                           std::vector<std::string>* notReported) {
  SettingsProfile profile;
  profile.Model = session.ModelName();
  profile.MenuHash = session.MenuHash();
  profile.Printer = session.Name();
  profile.Host = HostName();
  profile.Time = IsoTimeNow();
  for (std::uint8_t p : pages) profile.Pages.push_back(PageOf(session, p, notReported));
  return profile;
}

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
    doc.Set("items", profile.EntryCount());
    doc.Set("not_reported", StringsJson(notReported));
    if (toStandardOutput) doc.Set("profile", text);
    out.PrintJson(doc);
  } else if (toStandardOutput) {
    out.Data() << text;
  } else {
    out.Data() << session.Name() << ": " << profile.EntryCount() << " values saved to " << *a.Output << "\n";
  }
}

}  // namespace

int CmdBackup(const Args& a, ConsoleOutput& out) {
  if (a.Positional.size() != 1) throw EUsage("backup takes one PRINTER");
  if (!a.Output || a.Output->empty()) throw EUsage("backup needs -o FILE");
  QvctlSession session(out);
  std::string error;
  if (!OpenForReading(session, a.Positional[0], &error)) return kExitError;
  const std::vector<std::uint8_t> pages = PagesOf(session.Model());
  if (!ReadPages(session, pages)) {
    out.PrinterMessage(session.Name(), "no profile was written");
    return kExitError;
  }
  std::vector<std::string> notReported;
  const SettingsProfile profile = ProfileOf(session, pages, &notReported);
  NameNotReported(out, session.Name(), notReported);
  const std::string text = FormatSettingsProfile(profile);
  if (*a.Output != "-" && !WriteFileAtomically(*a.Output, text)) {
    out.Message("the profile " + *a.Output + " cannot be written (the old file, if any, is unchanged)");
    return kExitError;
  }
  PrintBackupResult(out, session, a, profile, text, notReported);
  return kExitOk;
}

}  // namespace qv::ctl
