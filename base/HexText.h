// Hex command text: commands are kept and composed as text of two-digit
// hexadecimal byte values ("1B 1D 1E 05 01 1B 1D 1F") and turned into bytes
// only when they are sent. Blanks and tabs carry no meaning anywhere in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using Bytes = std::vector<std::uint8_t>;

// Text to bytes for commands and the reply prefix: blanks and tabs removed,
// the text taken in the ANSI code page, one byte per pair of characters; a
// pair that is not two hexadecimal digits is left out; a last unpaired
// character is ignored.
Bytes HexStrToBytes(std::string_view text);

// Text to bytes as the read/write worker does it: blanks and tabs removed,
// one byte per pair of (UTF-16) characters, and a pair that is not two
// hexadecimal digits is sent as 00, so the length is always the pair count.
Bytes WorkerHexToBytes(std::string_view text);

// Two upper-case digits per byte, no separators.
std::string BytesToHexStr(const std::uint8_t* data, std::size_t count);
inline std::string BytesToHexStr(const Bytes& b) { return BytesToHexStr(b.data(), b.size()); }

// First position of the pattern within the first count bytes of the buffer,
// or -1; -1 for count <= 0; an empty pattern matches at 0.
int FindBytes(const std::uint8_t* pattern, int patternLength, const std::uint8_t* buffer, int count);

// "%.2X" of a byte value.
std::string HexByte(unsigned value);

}  // namespace qv
