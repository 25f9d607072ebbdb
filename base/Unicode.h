// The program's one UTF-8 / UTF-16 codec. Every conversion and every check
// applies the same strict rules:
//   - UTF-8: a sequence is valid when its lead byte is C2..F4, it has as many
//     continuation bytes (80..BF) as the lead byte says, and it is neither an
//     overlong form, nor an encoded surrogate (U+D800..U+DFFF), nor above
//     U+10FFFF;
//   - UTF-16: a high surrogate must be followed by a low one, and a low one
//     must follow a high one.
// Invalid input is never passed through: the converters put U+FFFD in place
// of each invalid UTF-8 byte or lone surrogate, and FirstInvalidUtf8 lets a
// caller refuse such a text instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kAllValid = static_cast<std::size_t>(-1);

// Offset of the first byte that begins no valid UTF-8 sequence; kAllValid
// when the whole text is valid UTF-8.
std::size_t FirstInvalidUtf8(std::string_view text);
inline bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == kAllValid; }

// A UTF-8 text with every invalid byte replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);
// The same in place; a valid text (the usual case) is not copied.
void SanitizeUtf8InPlace(std::string& text);

// UTF-16LE bytes (without byte-order mark) to UTF-8: a lone surrogate becomes
// U+FFFD, an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);
// UTF-8 to UTF-16LE bytes (without byte-order mark): each invalid byte becomes
// U+FFFD, characters above U+FFFF become surrogate pairs.
std::string Utf8ToUtf16Le(std::string_view utf8);

// Number of characters (code points) of a UTF-8 text, and the text cut after
// at most n characters.
std::size_t Utf8Length(std::string_view utf8);
std::string_view Utf8Prefix(std::string_view utf8, std::size_t n);

}  // namespace qv
