#include "SettingsProfile.h"

#include "Locale.h"
#include "ProfileFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace qv::ctl {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) { return TrimBlanks(s); }

// The line without its comment ("#" or ";" to the end of the line).
std::string_view Uncommented(std::string_view line) {
  const std::size_t at = line.find_first_of("#;");
  return Trim(at == std::string_view::npos ? line : line.substr(0, at));
}

bool IsKeyChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
         c == '.';
}

bool IsKey(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsKeyChar); }

std::string LineError(int line, const std::string& text) { return "line " + std::to_string(line) + ": " + text; }

// Whether a line of the file is "[End]".
bool HasEndLine(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = Uncommented(bytes.substr(pos, end - pos));
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
        EqualsNoCase(Trim(line.substr(1, line.size() - 2)), "End"))
      return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

const TProfileEntry* TSettingsProfile::Find(std::uint8_t page, std::string_view key) const {
  for (const TProfilePage& p : Pages) {
    if (p.Page != page) continue;
    for (const TProfileEntry& e : p.Entries)
      if (EqualsNoCase(e.Key, key)) return &e;
  }
  return nullptr;
}

std::size_t TSettingsProfile::EntryCount() const {
  std::size_t n = 0;
  for (const TProfilePage& p : Pages) n += p.Entries.size();
  return n;
}

TProfileParse ParseSettingsProfile(std::string_view bytes) {
  TProfileParse result;
  bool ended = false;  // the [End] line was reached
  auto fail = [&](std::string text) {
    // A file cut short often ends in half a line: say what really happened.
    if (!ended && text.find("cut short") == std::string::npos && !HasEndLine(bytes))
      text += " (and there is no [End] line: the file is cut short)";
    result.Error = std::move(text);
    return result;
  };
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
    return result.Error = "the file is UTF-16; a settings profile is UTF-8 text", result;
  if (bytes.substr(0, 3) == kUtf8Bom) bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos)
    return result.Error = "the file holds NUL bytes: it is not a settings profile", result;
  if (!IsValidUtf8(bytes))
    return result.Error = "the file is not UTF-8 text (saved in another encoding?)", result;

  TSettingsProfile profile;
  enum class Where { Nothing, Profile, Page, End } where = Where::Nothing;
  bool sawProfile = false, sawFormat = false;
  std::vector<std::string> headerKeys;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    const std::string_view full = Trim(raw);
    if (full.empty() || full.front() == '#' || full.front() == ';') continue;
    // The values of [Profile] are taken whole (a model or host name may hold
    // "#"); elsewhere a comment may follow on the line.
    const std::string_view line = where == Where::Profile && full.front() != '[' ? full : Uncommented(full);
    if (line.empty()) continue;
    if (where == Where::End) return fail(LineError(lineNo, "text after [End]"));

    if (line.front() == '[') {
      if (line.back() != ']') return fail(LineError(lineNo, "a section line must end with \"]\""));
      const std::string_view name = Trim(line.substr(1, line.size() - 2));
      if (EqualsNoCase(name, "Profile")) {
        if (sawProfile) return fail(LineError(lineNo, "a second [Profile] section"));
        sawProfile = true;
        where = Where::Profile;
      } else if (EqualsNoCase(name, "End")) {
        where = Where::End;
        ended = true;
      } else if (name.size() > 5 && EqualsNoCase(name.substr(0, 5), "Page ")) {
        if (!sawProfile) return fail(LineError(lineNo, "a page before the [Profile] section"));
        const std::string_view number = Trim(name.substr(5));
        const auto page = ParseProfileInteger(number);
        if (!page || *page < 0 || *page > 255 || number.find_first_not_of("0123456789") != std::string_view::npos)
          return fail(LineError(lineNo, "\"" + std::string(number) + "\" is no page number (0 to 255)"));
        for (const TProfilePage& p : profile.Pages)
          if (p.Page == *page) return fail(LineError(lineNo, "page " + std::to_string(*page) + " appears twice"));
        profile.Pages.push_back({static_cast<std::uint8_t>(*page), {}, {}});
        where = Where::Page;
      } else {
        return fail(LineError(lineNo, "unknown section [" + std::string(name) + "]"));
      }
      continue;
    }

    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(LineError(lineNo, "expected \"key = value\""));
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (where == Where::Nothing) return fail(LineError(lineNo, "a setting before the [Profile] section"));
    if (where == Where::Profile) {
      for (const std::string& k : headerKeys)
        if (EqualsNoCase(k, key)) return fail(LineError(lineNo, "\"" + std::string(key) + "\" appears twice"));
      headerKeys.emplace_back(key);
      if (EqualsNoCase(key, "Format")) {
        const auto format = ParseProfileInteger(value);
        if (!format) return fail(LineError(lineNo, "Format must be a number"));
        if (*format > TSettingsProfile::kFormat || *format < 1)
          return fail(LineError(lineNo, "profile format " + std::to_string(*format) +
                                            " is not known to this qvctl (it reads format 1)"));
        sawFormat = true;
      } else if (EqualsNoCase(key, "Model")) {
        profile.Model = value;
      } else if (EqualsNoCase(key, "MenuHash")) {
        profile.MenuHash = value;
      } else if (EqualsNoCase(key, "Printer")) {
        profile.Printer = value;
      } else if (EqualsNoCase(key, "Host")) {
        profile.Host = value;
      } else if (EqualsNoCase(key, "Time")) {
        profile.Time = value;
      } else {
        return fail(LineError(lineNo, "unknown key \"" + std::string(key) + "\" in [Profile]"));
      }
      continue;
    }
    // An item of a page.
    if (!IsKey(key)) return fail(LineError(lineNo, "\"" + std::string(key) + "\" is no item key"));
    const auto number = ParseProfileInteger(value);
    if (!number) return fail(LineError(lineNo, "the value of " + std::string(key) + " is not a number"));
    TProfilePage& page = profile.Pages.back();
    for (const TProfileEntry& e : page.Entries)
      if (EqualsNoCase(e.Key, key))
        return fail(LineError(lineNo, "item " + std::string(key) + " appears twice on page " +
                                          std::to_string(page.Page)));
    TProfileEntry entry;
    entry.Key = key;
    entry.Value = *number;
    entry.Line = lineNo;
    page.Entries.push_back(std::move(entry));
  }
  if (!sawProfile) return fail("no [Profile] section: this is not a settings profile");
  if (!sawFormat) return fail("the [Profile] section has no Format line");
  if (profile.Model.empty()) return fail("the [Profile] section names no Model");
  if (where != Where::End) return fail("the profile ends before its [End] line: the file is cut short");
  result.Profile = std::move(profile);
  return result;
}

std::string FormatSettingsProfile(const TSettingsProfile& profile) {
  std::string text = "# qvsettings settings profile (qvctl backup). Values are the printer's value codes;\n"
                     "# the text after \"#\" is the title of item and value and is not read back.\n"
                     "[Profile]\n";
  const IniLineFormat format{" = ", "\n"};
  text += IniKeyLine("Format", std::to_string(TSettingsProfile::kFormat), format);
  text += IniKeyLine("Model", profile.Model, format);
  if (!profile.MenuHash.empty()) text += IniKeyLine("MenuHash", profile.MenuHash, format);
  if (!profile.Printer.empty()) text += IniKeyLine("Printer", profile.Printer, format);
  if (!profile.Host.empty()) text += IniKeyLine("Host", profile.Host, format);
  if (!profile.Time.empty()) text += IniKeyLine("Time", profile.Time, format);
  for (const TProfilePage& page : profile.Pages) {
    text += "\n" + IniSectionLine("Page " + std::to_string(page.Page), format, page.Comment);
    for (const TProfileEntry& e : page.Entries) {
      std::string value;
      if (e.Hex) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(e.Value));
        value = buf;
      } else {
        value = std::to_string(e.Value);
      }
      text += IniKeyLine(e.Key, value, format, e.Comment);
    }
  }
  return text + "\n[End]\n";
}

std::string MenuHashOf(std::string_view menuBytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed large files in pieces.
  while (!menuBytes.empty()) {
    const std::size_t n = std::min<std::size_t>(menuBytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(menuBytes.data()), static_cast<uInt>(n));
    menuBytes.remove_prefix(n);
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "crc32:%08lX", static_cast<unsigned long>(crc));
  return buf;
}

}  // namespace qv::ctl
