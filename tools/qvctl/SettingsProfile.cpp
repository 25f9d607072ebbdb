/*
 * Turns the bytes of a settings profile into a TSettingsProfile and back, and makes a checksum
 * string for a menu. ParseSettingsProfile first judges the encoding, then hands line after line to
 * a TProfileReader, whose state says which section it is in; the first refusal ends the parse, and
 * Finish checks that nothing required is lacking. The profile is taken from the reader after that
 * check has passed. FormatSettingsProfile writes the sections in the order the reader demands:
 * [Profile], the pages, [End]. Section names and keys are matched without regard to case.
 */
#include "SettingsProfile.h"

#include "Locale.h"
#include "ProfileFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace qv::ctl {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) { return TrimBlanks(s); }

// The line without its comment ("#" or ";" to the end of the line).
std::string_view Uncommented(std::string_view line) {
  // There is no quoting: the first of either sign cuts the line, so "21 = 5 ; x # y" becomes "21 =
  // 5".
  const std::size_t at = line.find_first_of("#;");
  return Trim(at == std::string_view::npos ? line : line.substr(0, at));
}

bool IsKeyChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
         c == '.';
}

// all_of is true for an empty range, so the empty key of a line like "= 5" needs its own test.
bool IsKey(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsKeyChar); }

std::string LineError(int line, const std::string& text) { return "line " + std::to_string(line) + ": " + text; }

// Whether a line of the file is "[End]".
bool HasEndLine(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = Uncommented(bytes.substr(pos, end - pos));
    // The length is tested first because front() and back() of an empty view are undefined.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
        EqualsNoCase(Trim(line.substr(1, line.size() - 2)), "End"))
      return true;
    pos = end + 1;
  }
  return false;
}

// Why the bytes cannot be a profile, judged by their encoding alone; a
// UTF-8 byte-order mark is taken off *bytes.
std::optional<std::string> EncodingError(std::string_view* bytes) {
  // Tested before the NUL and UTF-8 checks, which would refuse such a file with a less telling
  // reason. On a file under two bytes substr just gives less.
  if (bytes->substr(0, 2) == "\xFF\xFE" || bytes->substr(0, 2) == "\xFE\xFF")
    return "the file is UTF-16; a settings profile is UTF-8 text";
  if (bytes->substr(0, 3) == kUtf8Bom) bytes->remove_prefix(3);
  // NUL is a valid UTF-8 character, so the encoding check cannot stand in for this one.
  if (bytes->find('\0') != std::string_view::npos) return "the file holds NUL bytes: it is not a settings profile";
  if (!IsValidUtf8(*bytes)) return "the file is not UTF-8 text (saved in another encoding?)";
  return std::nullopt;
}

// A refusal. A file cut short often ends in half a line: say what really
// happened.
TProfileParse Failed(std::string_view bytes, bool ended, std::string text) {
  // The whole text is searched, since the reader stopped at the refused line and [End] may still
  // follow it. A file cut off in "22" gets the refusal for the missing "=" and this note.
  if (!ended && text.find("cut short") == std::string::npos && !HasEndLine(bytes))
    text += " (and there is no [End] line: the file is cut short)";
  TProfileParse result;
  result.Error = std::move(text);
  return result;
}

// Reads a profile line by line. Each step returns why the file is refused,
// or nullopt to go on.
class TProfileReader {
 public:
  using TRefusal = std::optional<std::string>;

  TRefusal Line(int lineNo, std::string_view raw) {
    // Set before anything can be refused: Refuse puts it in the message and ItemLine stores it in
    // the entry.
    m_iLine = lineNo;
    const std::string_view full = Trim(raw);
    // Comes before the state tests, so blank lines and whole-line comments are allowed anywhere,
    // even after [End].
    if (full.empty() || full.front() == '#' || full.front() == ';') return std::nullopt;
    // The values of [Profile] are taken whole (a model or host name may hold
    // "#"); elsewhere a comment may follow on the line.
    const std::string_view line = m_Where == TWhere::Profile && full.front() != '[' ? full : Uncommented(full);
    if (line.empty()) return std::nullopt;
    // Stands before the section test, so a second [End] or a further page is refused too.
    if (m_Where == TWhere::End) return Refuse("text after [End]");
    if (line.front() == '[') return Section(line);
    // The first "=" splits the line; a later one stays in the value, so "Host = a=b" gives "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Refuse("expected \"key = value\"");
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (m_Where == TWhere::Nothing) return Refuse("a setting before the [Profile] section");
    return m_Where == TWhere::Profile ? HeaderKey(key, value) : ItemLine(key, value);
  }

  // After the last line: what a whole profile must have had.
  TRefusal Finish() const {
    // An empty file has no line to refuse and is caught here.
    if (!m_bSawProfile) return "no [Profile] section: this is not a settings profile";
    if (!m_bSawFormat) return "the [Profile] section has no Format line";
    // Covers both a missing Model line and one with an empty value.
    if (m_Profile.Model.empty()) return "the [Profile] section names no Model";
    if (m_Where != TWhere::End) return "the profile ends before its [End] line: the file is cut short";
    return std::nullopt;
  }

  // Whether the [End] line was reached.
  bool Ended() const { return m_Where == TWhere::End; }
  // Moves the profile out, so call it once, after Finish has returned nullopt.
  TSettingsProfile TakeProfile() { return std::move(m_Profile); }

 private:
  // Page is entered only after an element was added to Pages; ItemLine relies on that.
  enum class TWhere { Nothing, Profile, Page, End };

  TRefusal Refuse(const std::string& text) const { return LineError(m_iLine, text); }

  TRefusal Section(std::string_view line) {
    // Also refuses a lone "[", so the length minus 2 below cannot wrap around.
    if (line.back() != ']') return Refuse("a section line must end with \"]\"");
    const std::string_view name = Trim(line.substr(1, line.size() - 2));
    if (EqualsNoCase(name, "Profile")) {
      if (m_bSawProfile) return Refuse("a second [Profile] section");
      m_bSawProfile = true;
      m_Where = TWhere::Profile;
      return std::nullopt;
    }
    // Accepted even with no [Profile] before it; Finish refuses that case.
    if (EqualsNoCase(name, "End")) {
      m_Where = TWhere::End;
      return std::nullopt;
    }
    // "[Page 100]" passes on "100"; "[Page]" is too short and ends as an unknown section.
    if (name.size() > 5 && EqualsNoCase(name.substr(0, 5), "Page ")) return PageSection(Trim(name.substr(5)));
    return Refuse("unknown section [" + std::string(name) + "]");
  }

  TRefusal PageSection(std::string_view number) {
    if (!m_bSawProfile) return Refuse("a page before the [Profile] section");
    const auto page = ParseProfileInteger(number);
    // The range is checked before the cast to eight bits below, which would turn 256 into page 0.
    // The digits test refuses signs and forms such as "0x10".
    if (!page || *page < 0 || *page > 255 || number.find_first_not_of("0123456789") != std::string_view::npos)
      return Refuse("\"" + std::string(number) + "\" is no page number (0 to 255)");
    for (const TProfilePage& p : m_Profile.Pages)
      if (p.Page == *page) return Refuse("page " + std::to_string(*page) + " appears twice");
    m_Profile.Pages.push_back({static_cast<std::uint8_t>(*page), {}, {}});
    m_Where = TWhere::Page;
    return std::nullopt;
  }

  TRefusal HeaderKey(std::string_view key, std::string_view value) {
    // Keys are remembered apart from the fields, so a repeat is caught even when the first value
    // was empty.
    for (const std::string& k : m_HeaderKeys)
      if (EqualsNoCase(k, key)) return Refuse("\"" + std::string(key) + "\" appears twice");
    m_HeaderKeys.emplace_back(key);
    if (EqualsNoCase(key, "Format")) return FormatLine(value);
    std::string* field = EqualsNoCase(key, "Model")      ? &m_Profile.Model
                         : EqualsNoCase(key, "MenuHash") ? &m_Profile.MenuHash
                         : EqualsNoCase(key, "Printer")  ? &m_Profile.Printer
                         : EqualsNoCase(key, "Host")     ? &m_Profile.Host
                         : EqualsNoCase(key, "Time")     ? &m_Profile.Time
                                                         : nullptr;
    // An unknown key refuses the whole profile: a key added to FormatSettingsProfile must be added
    // to the list above as well.
    if (!field) return Refuse("unknown key \"" + std::string(key) + "\" in [Profile]");
    *field = value;
    return std::nullopt;
  }

  TRefusal FormatLine(std::string_view value) {
    const auto format = ParseProfileInteger(value);
    if (!format) return Refuse("Format must be a number");
    // The number is checked but not stored: accepted formats are all read the same way.
    if (*format > TSettingsProfile::kFormat || *format < 1)
      return Refuse("profile format " + std::to_string(*format) + " is not known to this qvctl (it reads format 1)");
    m_bSawFormat = true;
    return std::nullopt;
  }

  // An item of the current page.
  TRefusal ItemLine(std::string_view key, std::string_view value) {
    if (!IsKey(key)) return Refuse("\"" + std::string(key) + "\" is no item key");
    const auto number = ParseProfileInteger(value);
    if (!number) return Refuse("the value of " + std::string(key) + " is not a number");
    // Never empty here, because this is reached only in the Page state.
    TProfilePage& page = m_Profile.Pages.back();
    // Keys must differ within a page only; the same key may stand on another page, as Find looks
    // up by both.
    for (const TProfileEntry& e : page.Entries)
      if (EqualsNoCase(e.Key, key))
        return Refuse("item " + std::string(key) + " appears twice on page " + std::to_string(page.Page));
    TProfileEntry entry;
    entry.Key = key;
    entry.Value = *number;
    // Comment is not filled from the file, so a profile that is read and formatted again loses its
    // titles.
    entry.Line = m_iLine;
    page.Entries.push_back(std::move(entry));
    return std::nullopt;
  }

  TSettingsProfile m_Profile;
  TWhere m_Where = TWhere::Nothing;
  bool m_bSawProfile = false;
  bool m_bSawFormat = false;
  std::vector<std::string> m_HeaderKeys;
  int m_iLine = 0;
};

}  // namespace

// The pointer leads into Pages and goes stale when the entries are moved or changed; nullptr means
// the page or the key is absent.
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
  if (auto why = EncodingError(&bytes)) {
    result.Error = *why;
    return result;
  }
  TProfileReader reader;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(pos, end - pos);
    // Steps over the newline; without a final newline this passes the size and ends the loop.
    pos = end + 1;
    // Counting starts at 1 and includes blank and comment lines, so the number in a refusal
    // matches a text editor's.
    if (auto why = reader.Line(++lineNo, raw)) return Failed(bytes, reader.Ended(), *why);
  }
  if (auto why = reader.Finish()) return Failed(bytes, reader.Ended(), *why);
  result.Profile = reader.TakeProfile();
  return result;
}

std::string FormatSettingsProfile(const TSettingsProfile& profile) {
  std::string text = "# qvsettings settings profile (qvctl backup). Values are the printer's value codes;\n"
                     "# the text after \"#\" is the title of item and value and is not read back.\n"
                     "[Profile]\n";
  const IniLineFormat format{" = ", "\n"};
  // Format and Model are written unconditionally because Finish demands them; the other header
  // keys are left out when empty.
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
        // Pads to at least six digits: 1000 becomes 0x0003E8. The reader must keep accepting this
        // form as well as decimal.
        std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(e.Value));
        value = buf;
      } else {
        value = std::to_string(e.Value);
      }
      text += IniKeyLine(e.Key, value, format, e.Comment);
    }
  }
  // Must stay last: this line is how the reader tells a whole profile from one cut short.
  return text + "\n[End]\n";
}

std::string MenuHashOf(std::string_view menuBytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed large files in pieces.
  while (!menuBytes.empty()) {
    // Each call continues from the checksum so far, so the split into pieces of at most 1 GiB does
    // not alter the result.
    const std::size_t n = std::min<std::size_t>(menuBytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(menuBytes.data()), static_cast<uInt>(n));
    menuBytes.remove_prefix(n);
  }
  char buf[24];
  // Leading zeros are kept, so the hash has a fixed length; empty input gives "crc32:00000000".
  std::snprintf(buf, sizeof buf, "crc32:%08lX", static_cast<unsigned long>(crc));
  return buf;
}

}  // namespace qv::ctl
