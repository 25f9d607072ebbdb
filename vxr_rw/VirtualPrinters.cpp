/*
 * Turns the bytes of an INI file into a list of printers, one per section. The bytes are first
 * converted to UTF-8 by their byte-order mark or the ANSI code page, then split once into sections
 * of key and value views over that single text. Lookups go by section index and return copies, so
 * results outlive the parsed text. ScanPrinters calls the loader on each scan, so the file is read
 * afresh each time.
 */
#include "VirtualPrinters.h"

#include "base/CodePage.h"
#include "base/FileUtil.h"
#include "base/TextUtil.h"
#include "base/Unicode.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vxr {
namespace {

// Longest value read, in characters (a buffer of 2048 with its zero).
constexpr std::size_t kValueChars = 2047;

std::string Decode(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return qv::Utf16LeToUtf8(bytes.substr(2));
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  return qv::AnsiToUtf8(bytes, qv::GetAnsiCodePage());
}

// Folds ASCII letters only, so UTF-8 multi-byte sequences stay intact and the length never
// changes; value() relies on that when it compares sizes first.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "[name]" -> name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = qv::TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.rfind(']');
  // An unclosed "[abc" still opens section abc. With rfind, "[a]b] x" gives "a]b".
  if (close == std::string_view::npos || close == 0) return qv::TrimBlanks(line.substr(1));
  return qv::TrimBlanks(line.substr(1, close - 1));
}

// An INI text by sections, for reading a few keys of each.
class IniSections {
 public:
  explicit IniSections(std::string utf8) : m_text(std::move(utf8)) {
    const std::string_view text = m_text;
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      if (auto name = SectionName(line)) {
        // For a name already known, emplace keeps the old index, so later lines join the first
        // section.
        auto [it, added] = m_index.emplace(Folded(*name), m_sections.size());
        if (added) m_sections.push_back(Section{*name, {}});
        // Set again after every push_back, which may move the sections and leave an older pointer
        // dangling.
        current = &m_sections[it->second];
      } else if (const std::size_t eq = line.find('='); current && eq != std::string_view::npos) {
        // Splits at the first '=', so a value may itself hold '='.
        current->lines.emplace_back(qv::TrimBlanks(line.substr(0, eq)), qv::TrimBlanks(line.substr(eq + 1)));
      }
    }
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    out.reserve(m_sections.size());
    for (const Section& s : m_sections) out.emplace_back(s.name);
    return out;
  }

  std::size_t size() const { return m_sections.size(); }

  // The value of the first line with key in section i, or def; cut after
  // kValueChars characters.
  std::string value(std::size_t i, std::string_view key, std::string_view def) const {
    const std::string folded = Folded(key);
    // A key present with an empty value returns empty, not def. Quotes go before the cut and do
    // not count towards the limit.
    for (const auto& [k, v] : m_sections[i].lines)
      if (k.size() == key.size() && Folded(k) == folded)
        return std::string(qv::Utf8Prefix(qv::StripQuotes(v), kValueChars));
    return std::string(qv::Utf8Prefix(def, kValueChars));
  }

 private:
  struct Section {
    std::string_view name;                                         // first spelling
    std::vector<std::pair<std::string_view, std::string_view>> lines;  // key, value
  };
  std::string m_text;  // the views point into it
  std::vector<Section> m_sections;
  std::unordered_map<std::string, std::size_t> m_index;  // folded name -> section
};

// "/a.ini" gives "/", "a.ini" gives ".".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> SectionNamesInOrder(std::string_view bytes) {
  return IniSections(Decode(bytes)).names();
}

std::vector<VirtualPrinter> LoadVirtualPrinters(const std::string& iniPath) {
  std::vector<VirtualPrinter> printers;
  const std::optional<std::string> bytes = qv::ReadWholeFile(iniPath);
  if (!bytes) return printers;
  const IniSections ini(Decode(*bytes));
  for (std::size_t i = 0; i < ini.size(); ++i) {
    VirtualPrinter p;
    const std::string socket = ini.value(i, "Socket", "");
    p.DeviceId = ini.value(i, "DeviceID", "");
    p.PrintFile = ini.value(i, "PrintFile", socket);
    // An empty Socket stays empty instead of becoming the directory; the printer is still listed,
    // but SocketPort::Connect refuses an empty path.
    p.Socket = socket.empty() || socket.front() == '/' ? socket : DirectoryOf(iniPath) + "/" + socket;
    printers.push_back(std::move(p));
  }
  return printers;
}

}  // namespace vxr
