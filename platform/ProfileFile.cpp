#include "ProfileFile.h"

#include "base/FileUtil.h"
#include "Locale.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace qv {
namespace {

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class Encoding { Ansi, Utf8Bom, Utf16Le };

Encoding DetectEncoding(std::string_view bytes) {
  if (bytes.substr(0, 2) == kUtf16Bom) return Encoding::Utf16Le;
  if (bytes.substr(0, 3) == kUtf8Bom) return Encoding::Utf8Bom;
  return Encoding::Ansi;
}

// The bytes of a file as UTF-8 text; UTF-8 is checked where it lies.
void DecodeInPlace(std::string& bytes, Encoding enc) {
  switch (enc) {
    case Encoding::Utf16Le: bytes = Utf16LeToUtf8(std::string_view(bytes).substr(kUtf16Bom.size())); break;
    case Encoding::Utf8Bom:
      bytes.erase(0, kUtf8Bom.size());
      SanitizeUtf8InPlace(bytes);
      break;
    default: bytes = AnsiToUtf8(bytes); break;
  }
}

std::string Encode(std::string_view utf8, Encoding enc) {
  switch (enc) {
    case Encoding::Utf16Le: return std::string(kUtf16Bom) + Utf8ToUtf16Le(utf8);
    case Encoding::Utf8Bom: return std::string(kUtf8Bom) + std::string(utf8);
    default: return Utf8ToAnsi(utf8);
  }
}

// Splits into lines as the Windows profile functions do: a line ends at CR,
// at LF or at CR LF, and the line end is not part of the line. The next CR
// and the next LF are each looked for with memchr, and only again once the
// line start has passed them, so every byte is looked at about once.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  auto next = [p, n](char c, std::size_t from) -> std::size_t {
    if (from >= n) return n;
    const void* hit = std::memchr(p + from, c, n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
  };
  std::size_t nextCr = next('\r', 0), nextLf = next('\n', 0);
  std::size_t pos = 0;
  while (pos < n) {
    if (nextCr < pos) nextCr = next('\r', pos);
    if (nextLf < pos) nextLf = next('\n', pos);
    const std::size_t end = std::min(nextCr, nextLf);
    f(text.substr(pos, end - pos), pos);
    if (end == n) break;
    pos = end + 1;
    if (p[end] == '\r' && pos < n && p[pos] == '\n') ++pos;
  }
}

// The line end a file already uses (CR LF for a new or one-line file).
std::string LineEndOf(const std::string& text) {
  if (text.find("\r\n") != std::string::npos) return "\r\n";
  if (text.find('\n') != std::string::npos) return "\n";
  if (text.find('\r') != std::string::npos) return "\r";
  return "\r\n";
}

// "[name]" -> name; nullopt for any other line.
inline std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::size_t close = line.rfind(']');
  if (close == std::string_view::npos || close == 0) return TrimBlanks(line.substr(1));
  return TrimBlanks(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

inline std::optional<KeyLine> SplitKeyLine(std::string_view line) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{TrimBlanks(line.substr(0, eq)), TrimBlanks(line.substr(eq + 1))};
}

// Hash of a name without regard to ASCII case, eight bytes at a time. Setting
// bit 5 of every byte folds 'A'..'Z' onto 'a'..'z' (and a few other pairs
// onto each other, which only costs a comparison), so names that EqualsNoCase
// calls equal hash alike.
std::uint64_t HashFolded(std::string_view s, std::uint64_t h) {
  constexpr std::uint64_t kFold = 0x2020202020202020ull;
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ (w | kFold)) * kMul;
    h ^= h >> 29;
  }
  if (n) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i)
      w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]) | 0x20) << (8 * i);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  return (h ^ s.size()) * kMul;
}

// Hash of a section name, and of a key within a section of that hash.
std::uint64_t SectionHash(std::string_view section) { return HashFolded(section, 0x51ED270B27A3E1C7ull); }
std::uint64_t NamesHash(std::uint64_t sectionHash, std::string_view key) {
  return HashFolded(key, sectionHash);
}

}  // namespace

void ProfileFile::Index::Build() {
  std::size_t capacity = 16;
  while (capacity < entries.size() * 2) capacity *= 2;
  slots.assign(capacity, 0);
  std::size_t mask = capacity - 1;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const Entry& e = entries[n];
    for (std::size_t i = e.hash & mask;; i = (i + 1) & mask) {
      if (slots[i] == 0) {
        slots[i] = static_cast<std::uint32_t>(n + 1);
        break;
      }
      const Entry& old = entries[slots[i] - 1];
      if (old.hash == e.hash && EqualsNoCase(old.key, e.key) && EqualsNoCase(old.section, e.section))
        break;  // the first line of a name wins
    }
  }
}

const ProfileFile::Entry* ProfileFile::Index::Find(std::string_view section,
                                                       std::string_view key) const {
  if (slots.empty()) return nullptr;
  std::uint64_t hash = NamesHash(SectionHash(section), key);
  std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
    const Entry& e = entries[slots[i] - 1];
    if (e.hash == hash && EqualsNoCase(e.key, key) && EqualsNoCase(e.section, section)) return &e;
  }
  return nullptr;
}

ProfileFile ProfileFile::FromBytes(std::string_view bytes) { return FromOwnBytes(std::string(bytes)); }

ProfileFile ProfileFile::FromOwnBytes(std::string&& bytes) {
  ProfileFile f;
  const Encoding enc = DetectEncoding(bytes);
  f.m_text = std::make_unique<std::string>(std::move(bytes));
  DecodeInPlace(*f.m_text, enc);
  f.Parse();
  return f;
}

std::optional<ProfileFile> ProfileFile::Load(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return FromOwnBytes(std::move(*bytes));
}

void ProfileFile::Parse() {
  m_values.entries.reserve(m_text->size() / 32 + 16);
  std::string_view text = *m_text;
  std::optional<std::string_view> section;
  std::uint64_t sectionHash = 0;
  ForEachLine(text, [&](std::string_view line, std::size_t) {
    if (auto name = SectionName(line)) {
      section = *name;
      sectionHash = SectionHash(*name);
      m_header.entries.push_back(Entry{*name, {}, {}, NamesHash(sectionHash, {})});
      return;
    }
    if (!section) return;  // lines before the first section belong to none
    if (auto kv = SplitKeyLine(line))
      m_values.entries.push_back(Entry{*section, kv->key, kv->value, NamesHash(sectionHash, kv->key)});
  });
  m_values.Build();
  m_header.Build();
}

std::optional<std::string_view> ProfileFile::Find(std::string_view section,
                                                   std::string_view key) const {
  const Entry* e = m_values.Find(section, key);
  if (!e) return std::nullopt;
  return StripQuotes(e->value);
}

bool ProfileFile::SectionExists(std::string_view section) const {
  return m_header.Find(section, {}) != nullptr;
}

std::vector<std::string> ProfileFile::SectionNames() const {
  // A section line is listed when the index holds it, that is when it is the
  // first line of its name.
  std::vector<std::string> names;
  for (const Entry& e : m_header.entries)
    if (m_header.Find(e.section, {}) == &e) names.emplace_back(e.section);
  return names;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def, std::size_t maxChars) const {
  auto v = Find(section, key);
  return std::string(Utf8Prefix(v ? *v : def, maxChars));
}

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t def) const {
  auto v = Find(section, key);
  if (!v) return def;
  return ParseProfileInteger(Utf8Prefix(*v, kValueChars)).value_or(def);
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

namespace {

std::string WithComment(std::string line, std::string_view comment, const IniLineFormat& format) {
  if (!comment.empty()) {
    const std::size_t pad = line.size() + 2 <= format.commentColumn ? format.commentColumn - line.size() : 2;
    line.append(pad, ' ').append("# ").append(OneLine(comment));
  }
  line += format.eol;
  return line;
}

}  // namespace

std::string IniSectionLine(std::string_view name, const IniLineFormat& format, std::string_view comment) {
  return WithComment("[" + OneLine(name) + "]", comment, format);
}

std::string IniKeyLine(std::string_view key, std::string_view value, const IniLineFormat& format,
                       std::string_view comment) {
  std::string line = OneLine(key);
  line.append(format.separator).append(OneLine(value));
  return WithComment(std::move(line), comment, format);
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && s.front() == '$') {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  } else if (!s.empty() && (s.front() == 'x' || s.front() == 'X')) {
    hex = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * (hex ? 16 : 10) + d;
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  if (hex) {
    // Hexadecimal covers the whole 32-bit pattern: $FFFFFFFF is -1.
    auto r = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return neg ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(r)) : r;
  }
  if (neg) {
    if (v > 0x80000000ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  }
  if (v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

namespace {

// The text with one key set: the first line with that key in the first
// section of that name replaced, or the key added after the section's last
// line, or the section appended.
std::string SetProfileKey(const std::string& text, std::string_view section, std::string_view key,
                          std::string_view value, const std::string& eol) {
  // Find the first section of that name, the first key line in it and the
  // end of its last non-blank line.
  bool inTarget = false, sectionSeen = false, done = false;
  std::size_t replaceBegin = 0, replaceEnd = 0, insertAt = std::string::npos;
  std::string_view keyText;
  std::string_view view = text;
  ForEachLine(view, [&](std::string_view line, std::size_t pos) {
    if (done) return;
    if (auto name = SectionName(line)) {
      if (inTarget) done = true;  // later sections of the same name are left alone
      inTarget = !sectionSeen && EqualsNoCase(*name, section);
      if (inTarget) {
        sectionSeen = true;
        insertAt = pos + line.size();
      }
      return;
    }
    if (!inTarget) return;
    if (auto kv = SplitKeyLine(line); kv && EqualsNoCase(kv->key, key)) {
      replaceBegin = pos;
      replaceEnd = pos + line.size();
      keyText = kv->key;
      done = true;
      return;
    }
    if (!TrimBlanks(line).empty()) insertAt = pos + line.size();
  });

  const IniLineFormat format{"=", eol};
  std::string out;
  if (!keyText.empty()) {
    const IniLineFormat noEnd{"=", ""};
    out = text.substr(0, replaceBegin) + IniKeyLine(keyText, value, noEnd) + text.substr(replaceEnd);
  } else if (sectionSeen) {
    // After the section's last line, whose line end (if any) then ends the new one.
    const bool last = insertAt == text.size();
    const std::string add = eol + IniKeyLine(key, value, last ? format : IniLineFormat{"=", ""});
    out = text.substr(0, insertAt) + add + text.substr(insertAt);
  } else {
    out = text;
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
    out += IniSectionLine(section, format) + IniKeyLine(key, value, format);
  }
  return out;
}

// Sets the keys in the text of a file read before (nullopt: a missing file)
// and replaces the file with it.
bool WriteChanges(const std::string& path, std::optional<std::string> bytes, const ProfileChanges& changes) {
  const Encoding enc = bytes ? DetectEncoding(*bytes) : Encoding::Ansi;
  std::string text = bytes ? std::move(*bytes) : std::string();
  DecodeInPlace(text, enc);
  const std::string eol = LineEndOf(text);
  for (const auto& set : changes.Sets())
    text = SetProfileKey(text, OneLine(set.section), OneLine(set.key), OneLine(set.value), eol);
  return WriteFileAtomically(path, Encode(text, enc));
}

std::string LockPathFor(const std::string& path) { return path + ".lock"; }

}  // namespace

bool UpdateProfileFile(const std::string& path,
                       const std::function<void(const ProfileFile* current, ProfileChanges& out)>& change) {
  if (path.empty()) return false;
  FileLock lock(LockPathFor(path));
  if (!lock.Locked()) return false;
  std::optional<std::string> bytes = ReadWholeFile(path);
  ProfileChanges changes;
  if (bytes) {
    const ProfileFile current = ProfileFile::FromBytes(*bytes);
    change(&current, changes);
  } else {
    change(nullptr, changes);
  }
  return changes.Empty() || WriteChanges(path, std::move(bytes), changes);
}

bool WriteProfileStrings(const std::string& path, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& keyValues) {
  ProfileChanges changes;
  for (const auto& [key, value] : keyValues) changes.Set(section, key, value);
  // A file that is updated under its lock is written under it too (and not
  // at all when anything but a lock file is in its place); any other file is
  // written without making a lock file for it.
  std::optional<FileLock> lock;
  struct stat st {};
  if (::lstat(LockPathFor(path).c_str(), &st) == 0) {
    lock.emplace(LockPathFor(path));
    if (!lock->Locked()) return false;
  }
  return WriteChanges(path, ReadWholeFile(path), changes);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  return WriteProfileStrings(path, section, {{std::string(key), std::string(value)}});
}

}  // namespace qv
