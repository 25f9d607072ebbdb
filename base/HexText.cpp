/*
 * Converts hex command text to bytes and back, and searches byte buffers. Both decoders strip
 * blanks first and then pair characters purely by position, so one stray character shifts every
 * pair after it. They differ in what they pair, ANSI bytes or UTF-16 units, and in whether a bad
 * pair vanishes or becomes 00.
 */
#include "base/HexText.h"

#include "base/CodePage.h"
#include "base/Unicode.h"

#include <cstdio>

namespace qv {
namespace {

// Takes a whole UTF-16 unit as well as a byte: cut to eight bits, U+0141 would pass for 'A'
// (0x41).
int HexDigit(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

std::string WithoutBlanks(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t') s += c;
  return s;
}

}  // namespace

Bytes HexStrToBytes(std::string_view text) {
  std::string ansi = Utf8ToAnsi(WithoutBlanks(text));
  Bytes out;
  out.reserve(ansi.size() / 2);
  // Written as k + 1 < size because size - 1 would wrap around for an empty text.
  for (std::size_t k = 0; k + 1 < ansi.size(); k += 2) {
    int hi = HexDigit(static_cast<unsigned char>(ansi[k]));
    int lo = HexDigit(static_cast<unsigned char>(ansi[k + 1]));
    // "1BZZ1D" gives 1B 1D here, but 1B 00 1D in WorkerHexToBytes.
    if (hi >= 0 && lo >= 0) out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

Bytes WorkerHexToBytes(std::string_view text) {
  // Pairs are counted in UTF-16 units, as the worker sees the text.
  std::string u16 = Utf8ToUtf16Le(WithoutBlanks(text));
  std::size_t units = u16.size() / 2;
  auto unit = [&u16](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(u16[2 * i])) |
           (static_cast<unsigned>(static_cast<unsigned char>(u16[2 * i + 1])) << 8);
  };
  // The zero fill is what a bad pair leaves behind, so the loop writes good pairs only.
  Bytes out(units / 2, 0);
  for (std::size_t k = 0; k < out.size(); ++k) {
    int hi = HexDigit(unit(2 * k));
    int lo = HexDigit(unit(2 * k + 1));
    if (hi >= 0 && lo >= 0) out[k] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string BytesToHexStr(const std::uint8_t* data, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

int FindBytes(const std::uint8_t* pattern, int patternLength, const std::uint8_t* buffer, int count) {
  if (count <= 0) return -1;
  if (patternLength <= 0) return 0;
  // A pattern longer than count never enters the loop and ends as -1.
  for (int i = 0; i + patternLength <= count; ++i) {
    int j = 0;
    while (j < patternLength && buffer[i + j] == pattern[j]) ++j;
    if (j == patternLength) return i;
  }
  return -1;
}

std::string HexByte(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // Also keeps the table index below in range: 0x1AB would index 26 of 16 digits.
  if (value > 0xFF) {
    // More than two digits, as printf("%.2X") would give.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2X", value);
    return buf;
  }
  s += kDigits[value >> 4];
  s += kDigits[value & 15];
  return s;
}

}  // namespace qv
