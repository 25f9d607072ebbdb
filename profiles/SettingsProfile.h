// Settings profiles: a printer's values saved as text a person can read, edit
// and keep in version control, and read back to restore or compare them.
//
//   # qvsettings settings profile (qvctl backup)
//   [Profile]
//   Format = 1
//   Model = QA-210
//   MenuHash = crc32:5D1C0B7E
//   Printer = QA-210
//   Host = branch-07
//   Time = 2026-12-14T10:02:11Z
//
//   [Page 100]            # Basic settings
//   21 = 1                # Line spacing: 1/8 inch (3.18 mm)
//   22 = 110              # Form length: 110/10 inch (27.94 mm)
//
//   [End]
//
// Text after "#" or ";" is a comment. Item keys are the stable keys of the
// menu (see ItemNames.h); values are the value codes, decimal or hexadecimal
// ("$800000", "0x800000"). The file is UTF-8 (a byte-order mark is allowed).
// The [End] line tells a complete file from one cut short; removing item
// lines is a legitimate edit, so nothing counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ProfileEntry {
  std::string Key;
  std::int32_t Value = 0;
  bool Hex = false;       // written as 0x...: three-byte selection masks
  std::string Comment;    // written after the value; not read back
  int Line = 0;           // line number it was read from (0 when not read)
};

struct ProfilePage {
  std::uint8_t Page = 0;
  std::string Comment;
  std::vector<ProfileEntry> Entries;
};

struct SettingsProfile {
  static constexpr int kFormat = 1;
  std::string Model;
  std::string MenuHash;
  std::string Printer;
  std::string Host;
  std::string Time;
  std::vector<ProfilePage> Pages;

  const ProfileEntry* Find(std::uint8_t page, std::string_view key) const;
  std::size_t EntryCount() const;
};

struct ProfileParse {
  std::optional<SettingsProfile> Profile;
  std::string Error;  // why there is no profile: "line N: ..." where there is a line
};

// Reads a profile from the bytes of a file. Refused with the reason: a file
// that is not UTF-8 (UTF-16 is named as such), a line that is neither a
// section, a "key = value" line, a comment nor blank, an unknown section or
// key, a value that is no 32-bit integer, an item or page given twice, a
// [Profile] without Model or of a newer format, and a file without its
// [End] line (cut short) or with anything but blanks and comments after it.
ProfileParse ParseSettingsProfile(std::string_view bytes);

// The text of a profile in the format above (LF line ends, UTF-8 without
// byte-order mark). Comments are written as given; line breaks in them
// become blanks so that they cannot start a line of their own.
std::string FormatSettingsProfile(const SettingsProfile& profile);

// A hash of a menu file's bytes for the MenuHash line: "crc32:" and eight
// upper-case hexadecimal digits.
std::string MenuHashOf(std::string_view menuBytes);

}  // namespace qv
