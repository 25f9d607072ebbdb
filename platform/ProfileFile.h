// INI ("profile") files read and written by the rules Windows applies to them:
// a line ends at CR, LF or CR LF, section and key names match without regard
// to (ASCII) case, the first matching line wins, blanks around a value are
// dropped, one enclosing pair of matching quotes is dropped, and a value is
// cut at the reader's buffer.
//
// A file is parsed once; lookups are hash lookups. The text is held as UTF-8:
// a file beginning with the UTF-16LE byte-order mark is read as UTF-16LE, one
// beginning with the UTF-8 mark as UTF-8, any other in the ANSI code page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/TextUtil.h"

namespace qv {

class ProfileFile {
 public:
  // Longest value the default reader buffer holds (2048 characters with the
  // terminating zero).
  static constexpr std::size_t kValueChars = 2047;

  ProfileFile() = default;
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;
  ProfileFile(ProfileFile&&) = default;
  ProfileFile& operator=(ProfileFile&&) = default;

  // Parses the bytes of a whole file (with or without byte-order mark).
  static ProfileFile FromBytes(std::string_view bytes);
  // Reads and parses a file; nullopt when it does not exist or cannot be read.
  static std::optional<ProfileFile> Load(const std::string& path);

  // The raw value of the first line with this key in a section of this name,
  // blanks and one pair of quotes removed, not yet cut; nullopt when absent.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // The value cut at maxChars characters, or def when the key is absent. A
  // key present with an empty value gives an empty text.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def,
                         std::size_t maxChars = kValueChars) const;
  // Decimal, or hexadecimal after "$", "x"/"X" or "0x"/"0X", optional sign;
  // def when absent or unreadable.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  // An integer, non-zero meaning true.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  bool SectionExists(std::string_view section) const;
  // The section names in file order, each once (in its first spelling).
  std::vector<std::string> SectionNames() const;

 private:
  // One "key=value" line (or, in m_header, one "[section]" line with an
  // empty key), with the hash of its names computed once.
  struct Entry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
    std::uint64_t hash = 0;
  };
  // The entries in file order and an open-addressing index over them: the
  // index holds the first entry of each name (the first matching line wins).
  // No allocation per line, and a load that asks for the keys in file order
  // reads the entries in order.
  struct Index {
    std::vector<Entry> entries;
    std::vector<std::uint32_t> slots;  // entry number + 1; 0 is an empty slot
    void Build();
    const Entry* Find(std::string_view section, std::string_view key) const;
  };

  static ProfileFile FromOwnBytes(std::string&& bytes);
  void Parse();

  // The whole file as UTF-8; the views below point into it. Held on the heap
  // so that moving the object (short texts live inside std::string) keeps the
  // views valid.
  std::unique_ptr<std::string> m_text;
  Index m_values;
  Index m_header;
};

// Profile-rule integer conversion of a text ("12", "-3", "$1F", "0x1f",
// "x1F"); nullopt when the text is no such integer or exceeds 32 bits.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);

// The keys an update of a profile file sets, in the order given.
class ProfileChanges {
 public:
  void Set(std::string_view section, std::string_view key, std::string_view value) {
    m_sets.push_back({std::string(section), std::string(key), std::string(value)});
  }
  bool Empty() const { return m_sets.empty(); }

  struct KeyChange {
    std::string section, key, value;
  };
  const std::vector<KeyChange>& Sets() const { return m_sets; }

 private:
  std::vector<KeyChange> m_sets;
};

// Reads, changes and writes a profile file as one step, so that two updates
// never lose each other's change, whether they run in two processes or two
// threads: under an exclusive lock on "<path>.lock" (FileLock) the file is
// read, `change` is called with it (nullptr when the file is missing or
// cannot be read) and says what to set, and the file is replaced as by
// WriteProfileStrings. Nothing set, nothing written. Returns false, with
// the file as it was, when the lock could not be taken or the file not
// written (`change` is not called without the lock). `change` runs under the
// lock: it should only compute.
bool UpdateProfileFile(const std::string& path,
                       const std::function<void(const ProfileFile* current, ProfileChanges& out)>& change);

// The one writer of INI lines, for every file of that form the program
// writes: how its lines look.
struct IniLineFormat {
  std::string_view separator = "=";  // between key and value ("=", or " = " for files people read)
  std::string_view eol = "\r\n";      // the line end
  std::size_t commentColumn = 22;    // where a "# comment" after a line begins (two blanks at least)
};

// "[name]", or key, separator and value; then "# comment" when a comment is
// given, and the line end. Names, values and comments stay on their line
// (OneLine).
std::string IniSectionLine(std::string_view name, const IniLineFormat& format = {},
                           std::string_view comment = {});
std::string IniKeyLine(std::string_view key, std::string_view value, const IniLineFormat& format = {},
                       std::string_view comment = {});

// Sets one key of an INI file and keeps every other line as it was. The first
// section of that name gets the key (replacing the first line with that key,
// or added after the section's last line); a missing section is appended; a
// missing file is created. The file keeps its encoding and line ends, and is
// replaced in one piece (written beside it, then renamed), so a reader never
// sees half a file. Returns false when the file could not be written. When
// UpdateProfileFile has made the file's lock file, the write takes the lock
// too, and so cannot undo an update running at the same time.
// Section, key and value stay on their one line: control characters in them
// (line ends above all; a tab stays) are written as blanks.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
// The same for several keys of one section, in one replacement of the file.
bool WriteProfileStrings(const std::string& path, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& keyValues);

}  // namespace qv
