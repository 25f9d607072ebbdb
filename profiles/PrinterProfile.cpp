#include "PrinterProfile.h"

#include "base/FileUtil.h"
#include "ChangeCommands.h"
#include "ItemNames.h"
#include "ProfileFile.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace qv {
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
// did not report go into result.NotReported and are left out.
ProfilePage PageOf(const MenuModel& model, std::uint8_t p, PrinterProfile& result) {
  ProfilePage page;
  page.Page = p;
  page.Comment = PageTitle(model, p);
  for (std::int32_t k = 0; k < model.GetItemLength(p); ++k) {
    const ItemRef ref{p, k};
    const MenuItem item = ItemOf(model, ref);
    if (item.ValueCurrent == kNoValue) {
      result.NotReported.push_back(RefName(model, ref));
      continue;
    }
    if (std::any_of(page.Entries.begin(), page.Entries.end(),
                    [&](const ProfileEntry& e) { return EqualsNoCase(e.Key, ItemKey(item)); })) {
      // A menu that gives two items of a page one code: the printer
      // reports one value for both, which the first entry holds.
      result.Notes.push_back(RefName(model, ref) + " shares its key with an item before it; saved once");
      continue;
    }
    page.Entries.push_back(EntryOf(model, ref, item));
  }
  return page;
}

}  // namespace

bool ReadPages(PrinterSession& session, const std::vector<std::uint8_t>& pages) {
  for (std::uint8_t page : UniquePages(pages))
    if (!session.ReadPage(page)) return false;
  return true;
}

std::string MenuModelName(const PrinterSession& session) { return session.Model().GlobalInfos().PrinterName; }

std::string SessionMenuHash(const PrinterSession& session) {
  return MenuHashOf(ReadWholeFile(session.ActiveMenuFile()).value_or(""));
}

PrinterProfile ProfileFromValues(const PrinterSession& session, const std::vector<std::uint8_t>& pages,
                                 const std::string& menuHash) {
  PrinterProfile result;
  SettingsProfile profile;
  profile.Model = MenuModelName(session);
  profile.MenuHash = menuHash;
  profile.Printer = session.PrinterName();
  profile.Host = HostName();
  profile.Time = IsoTimeNow();
  for (std::uint8_t p : pages) profile.Pages.push_back(PageOf(session.Model(), p, result));
  result.Profile = std::move(profile);
  return result;
}

PrinterProfile ReadPrinterProfile(PrinterSession& session) {
  const std::vector<std::uint8_t> pages = PagesOf(session.Model());
  if (!ReadPages(session, pages)) return {};
  return ProfileFromValues(session, pages, SessionMenuHash(session));
}

}  // namespace qv
