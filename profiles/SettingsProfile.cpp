/*
 * Reads settings profiles from text, writes them, and computes the menu checksum stored in them.
 * ParseSettingsProfile checks the encoding, then feeds ProfileReader one line at a time; the
 * reader remembers the current section and the first refusal ends the parse. Finish has to run
 * after the last line and before TakeProfile, as only it notices missing parts.
 * FormatSettingsProfile writes the same layout, closing with the [End] line that the reader
 * demands.
 */
#include "SettingsProfile.h"

#include "Locale.h"
#include "ProfileFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace qv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) { return TrimBlanks(s); }

// The line without its comment ("#" or ";" to the end of the line).
std::string_view Uncommented(std::string_view line) {
  // There is no quoting or escaping: the first "#" or ";" ends the text wherever it stands.
  const std::size_t at = line.find_first_of("#;");
  return Trim(at == std::string_view::npos ? line : line.substr(0, at));
}

bool IsKeyChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
         c == '.';
}

// Accepts the characters ItemKey produces and lower-case letters too, since keys are compared
// without regard to case.
bool IsKey(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsKeyChar); }

std::string LineError(int line, const std::string& text) { return "line " + std::to_string(line) + ": " + text; }

// Whether a line of the file is "[End]".
bool HasEndLine(std::string_view bytes) {
  // Scans the whole text on its own, because the reader stops at its first refusal and may not
  // have got as far as [End].
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = Uncommented(bytes.substr(pos, end - pos));
    // The size test comes first because front and back need a line that is not empty.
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
  // Tested first so that a UTF-16 file gets its own message; otherwise the NUL or UTF-8 test below
  // would refuse it in vaguer terms.
  if (bytes->substr(0, 2) == "\xFF\xFE" || bytes->substr(0, 2) == "\xFE\xFF")
    return "the file is UTF-16; a settings profile is UTF-8 text";
  // The caller's view is moved as well, so parsing starts at the first real character and the mark
  // does not hide a leading "[" or "#".
  if (bytes->substr(0, 3) == kUtf8Bom) bytes->remove_prefix(3);
  // NUL is valid UTF-8, so the encoding test below would let it through.
  if (bytes->find('\0') != std::string_view::npos) return "the file holds NUL bytes: it is not a settings profile";
  if (!IsValidUtf8(*bytes)) return "the file is not UTF-8 text (saved in another encoding?)";
  return std::nullopt;
}

// A refusal. A file cut short often ends in half a line: say what really
// happened.
ProfileParse Failed(std::string_view bytes, bool ended, std::string text) {
  // The hint is added only if the reader did not reach [End], the message does not already say
  // "cut short", and no [End] line exists further on. A file ending in "Mod" is thus reported as
  // lacking "key = value" and as cut short.
  if (!ended && text.find("cut short") == std::string::npos && !HasEndLine(bytes))
    text += " (and there is no [End] line: the file is cut short)";
  ProfileParse result;
  result.Error = std::move(text);
  return result;
}

// Reads a profile line by line. Each step returns why the file is refused,
// or nullopt to go on.
class ProfileReader {
 public:
  using Refusal = std::optional<std::string>;

  Refusal Line(int lineNo, std::string_view raw) {
    m_line = lineNo;
    const std::string_view full = Trim(raw);
    if (full.empty() || full.front() == '#' || full.front() == ';') return std::nullopt;
    // The values of [Profile] are taken whole (a model or host name may hold
    // "#"); elsewhere a comment may follow on the line.
    const std::string_view line = m_where == Where::Profile && full.front() != '[' ? full : Uncommented(full);
    if (line.empty()) return std::nullopt;
    // Blank and comment lines have returned by now, so they may follow [End]. Anything else is
    // refused, even a second [End].
    if (m_where == Where::End) return Refuse("text after [End]");
    if (line.front() == '[') return Section(line);
    // The first "=" splits the line, so a header value may itself contain "=".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Refuse("expected \"key = value\"");
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (m_where == Where::Nothing) return Refuse("a setting before the [Profile] section");
    return m_where == Where::Profile ? HeaderKey(key, value) : ItemLine(key, value);
  }

  // After the last line: what a whole profile must have had.
  Refusal Finish() const {
    // The tests run from the most basic lack to the least, so a file of another kind is told it is
    // no profile rather than that it is cut short. The last test matters for a file cut exactly
    // between two lines: every line in it is well formed, yet items are missing.
    if (!m_sawProfile) return "no [Profile] section: this is not a settings profile";
    if (!m_sawFormat) return "the [Profile] section has no Format line";
    if (m_profile.Model.empty()) return "the [Profile] section names no Model";
    if (m_where != Where::End) return "the profile ends before its [End] line: the file is cut short";
    return std::nullopt;
  }

  // Whether the [End] line was reached.
  bool Ended() const { return m_where == Where::End; }
  // Moves the profile out, so call it once, after Finish has returned nullopt.
  SettingsProfile TakeProfile() { return std::move(m_profile); }

 private:
  // Decides how Line reads a setting: header key under Profile, item under Page, refused under
  // Nothing and End. No section leads out of End.
  enum class Where { Nothing, Profile, Page, End };

  Refusal Refuse(const std::string& text) const { return LineError(m_line, text); }

  Refusal Section(std::string_view line) {
    // This also refuses a lone "[", so the size() - 2 below cannot wrap.
    if (line.back() != ']') return Refuse("a section line must end with \"]\"");
    const std::string_view name = Trim(line.substr(1, line.size() - 2));
    if (EqualsNoCase(name, "Profile")) {
      if (m_sawProfile) return Refuse("a second [Profile] section");
      m_sawProfile = true;
      m_where = Where::Profile;
      return std::nullopt;
    }
    // Accepted even before [Profile]; Finish then reports the missing section.
    if (EqualsNoCase(name, "End")) {
      m_where = Where::End;
      return std::nullopt;
    }
    // The blank is part of the comparison, so "[Page]" and "[Pages]" are unknown sections.
    if (name.size() > 5 && EqualsNoCase(name.substr(0, 5), "Page ")) return PageSection(Trim(name.substr(5)));
    return Refuse("unknown section [" + std::string(name) + "]");
  }

  Refusal PageSection(std::string_view number) {
    if (!m_sawProfile) return Refuse("a page before the [Profile] section");
    const auto page = ParseProfileInteger(number);
    // The digit test refuses forms such as "0x64" even where ParseProfileInteger reads them. The
    // range test has to precede the cast to one byte below, or 356 would become page 100.
    if (!page || *page < 0 || *page > 255 || number.find_first_not_of("0123456789") != std::string_view::npos)
      return Refuse("\"" + std::string(number) + "\" is no page number (0 to 255)");
    for (const ProfilePage& p : m_profile.Pages)
      if (p.Page == *page) return Refuse("page " + std::to_string(*page) + " appears twice");
    // The new page becomes the last in the list, which is where ItemLine adds its entries.
    m_profile.Pages.push_back({static_cast<std::uint8_t>(*page), {}, {}});
    m_where = Where::Page;
    return std::nullopt;
  }

  Refusal HeaderKey(std::string_view key, std::string_view value) {
    for (const std::string& k : m_headerKeys)
      if (EqualsNoCase(k, key)) return Refuse("\"" + std::string(key) + "\" appears twice");
    // Kept as written in the file and compared without case, so "model" after "Model" is a repeat.
    // Without this list a second line would silently replace the first value.
    m_headerKeys.emplace_back(key);
    if (EqualsNoCase(key, "Format")) return FormatLine(value);
    std::string* field = EqualsNoCase(key, "Model")      ? &m_profile.Model
                         : EqualsNoCase(key, "MenuHash") ? &m_profile.MenuHash
                         : EqualsNoCase(key, "Printer")  ? &m_profile.Printer
                         : EqualsNoCase(key, "Host")     ? &m_profile.Host
                         : EqualsNoCase(key, "Time")     ? &m_profile.Time
                                                         : nullptr;
    if (!field) return Refuse("unknown key \"" + std::string(key) + "\" in [Profile]");
    *field = value;
    return std::nullopt;
  }

  Refusal FormatLine(std::string_view value) {
    const auto format = ParseProfileInteger(value);
    if (!format) return Refuse("Format must be a number");
    if (*format > SettingsProfile::kFormat || *format < 1)
      return Refuse("profile format " + std::to_string(*format) + " is not known to this qvctl (it reads format 1)");
    m_sawFormat = true;
    return std::nullopt;
  }

  // An item of the current page.
  Refusal ItemLine(std::string_view key, std::string_view value) {
    // An empty key, as in "= 5", fails here too.
    if (!IsKey(key)) return Refuse("\"" + std::string(key) + "\" is no item key");
    const auto number = ParseProfileInteger(value);
    if (!number) return Refuse("the value of " + std::string(key) + " is not a number");
    // Pages has an element here: Line calls ItemLine only in state Page, which PageSection sets
    // after adding one.
    ProfilePage& page = m_profile.Pages.back();
    // Keys need to be unique within a page only; another page may use the same key.
    for (const ProfileEntry& e : page.Entries)
      if (EqualsNoCase(e.Key, key))
        return Refuse("item " + std::string(key) + " appears twice on page " + std::to_string(page.Page));
    ProfileEntry entry;
    entry.Key = key;
    entry.Value = *number;
    entry.Line = m_line;
    page.Entries.push_back(std::move(entry));
    return std::nullopt;
  }

  SettingsProfile m_profile;
  Where m_where = Where::Nothing;
  bool m_sawProfile = false;
  bool m_sawFormat = false;
  std::vector<std::string> m_headerKeys;
  // Set at the start of Line, before anything can be refused, so that Refuse names the right line.
  int m_line = 0;
};

}  // namespace

// The pointer leads into this profile's own vectors and is good only until Pages or its entries
// change. nullptr means that the page or the key is absent.
const ProfileEntry* SettingsProfile::Find(std::uint8_t page, std::string_view key) const {
  for (const ProfilePage& p : Pages) {
    if (p.Page != page) continue;
    for (const ProfileEntry& e : p.Entries)
      if (EqualsNoCase(e.Key, key)) return &e;
  }
  return nullptr;
}

std::size_t SettingsProfile::EntryCount() const {
  std::size_t n = 0;
  for (const ProfilePage& p : Pages) n += p.Entries.size();
  return n;
}

ProfileParse ParseSettingsProfile(std::string_view bytes) {
  ProfileParse result;
  if (auto why = EncodingError(&bytes)) {
    result.Error = *why;
    return result;
  }
  ProfileReader reader;
  int lineNo = 0;
  std::size_t pos = 0;
  // An empty file skips the loop and is refused by Finish for want of a [Profile] section. A
  // newline at the very end does not produce an extra line.
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (auto why = reader.Line(++lineNo, raw)) return Failed(bytes, reader.Ended(), *why);
  }
  if (auto why = reader.Finish()) return Failed(bytes, reader.Ended(), *why);
  result.Profile = reader.TakeProfile();
  return result;
}

// Format and Model are written even when the model is empty, because Finish requires both; the
// other header lines are left out when they have no value.
std::string FormatSettingsProfile(const SettingsProfile& profile) {
  std::string text = "# qvsettings settings profile (qvctl backup). Values are the printer's value codes;\n"
                     "# the text after \"#\" is the title of item and value and is not read back.\n"
                     "[Profile]\n";
  const IniLineFormat format{" = ", "\n"};
  text += IniKeyLine("Format", std::to_string(SettingsProfile::kFormat), format);
  text += IniKeyLine("Model", profile.Model, format);
  if (!profile.MenuHash.empty()) text += IniKeyLine("MenuHash", profile.MenuHash, format);
  if (!profile.Printer.empty()) text += IniKeyLine("Printer", profile.Printer, format);
  if (!profile.Host.empty()) text += IniKeyLine("Host", profile.Host, format);
  if (!profile.Time.empty()) text += IniKeyLine("Time", profile.Time, format);
  for (const ProfilePage& page : profile.Pages) {
    text += "\n" + IniSectionLine("Page " + std::to_string(page.Page), format, page.Comment);
    for (const ProfileEntry& e : page.Entries) {
      std::string value;
      // Masks are padded to six hexadecimal digits, so 2048 is written as 0x000800.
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
  // This call returns zlib's starting value, so empty input gives "crc32:00000000".
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed large files in pieces.
  while (!menuBytes.empty()) {
    // Each round passes on the checksum so far, so the result is the same as for one single call.
    // A file of 2.5 GiB takes three rounds: 1, 1 and 0.5 GiB.
    const std::size_t n = std::min<std::size_t>(menuBytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(menuBytes.data()), static_cast<uInt>(n));
    menuBytes.remove_prefix(n);
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "crc32:%08lX", static_cast<unsigned long>(crc));
  return buf;
}

}  // namespace qv
