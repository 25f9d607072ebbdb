// The conversion that stores UTF-8 texts as resources (UTF-16LE, byte-order
// mark, CR LF).
#include "EmbedText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {
namespace {

// Checks Utf8TextToUtf16Crlf with two tables: texts it must convert and byte strings it must
// refuse. Utf16 builds the expected bytes from code units, so a row states its result without help
// from the converter under test. The rows share no state, and each runs under its name, which a
// failure prints.
std::string Utf16(std::initializer_list<unsigned> units) {
  std::string s = "\xFF\xFE";
  for (unsigned u : units) {
    s.push_back(static_cast<char>(u & 0xFF));
    // The high byte goes second, so 0x5F53 becomes 53 5F. Two bytes hold no more than 0xFFFF,
    // which is why U+1F600 is given as the pair 0xD83D, 0xDE00.
    s.push_back(static_cast<char>(u >> 8));
  }
  return s;
}

TEST(Utf8TextToUtf16Crlf, Conversions) {
  const struct {
    const char* name;
    std::string utf8;
    std::string utf16;
  } rows[] = {
      {"empty text: the mark alone", "", Utf16({})},
      {"ASCII", "A=b", Utf16({'A', '=', 'b'})},
      {"LF becomes CR LF", "a\nb\n", Utf16({'a', '\r', '\n', 'b', '\r', '\n'})},
      {"CR LF stays one line end", "a\r\nb", Utf16({'a', '\r', '\n', 'b'})},
      {"lone CR becomes CR LF", "a\rb", Utf16({'a', '\r', '\n', 'b'})},
      {"LF CR is two line ends", "\n\r", Utf16({'\r', '\n', '\r', '\n'})},
      {"UTF-8 mark dropped", "\xEF\xBB\xBFx", Utf16({'x'})},
      {"two and three bytes", "\xC3\xA9\xE5\xBD\x93", Utf16({0xE9, 0x5F53})},
      {"above U+FFFF: surrogate pair", "\xF0\x9F\x98\x80", Utf16({0xD83D, 0xDE00})},
      {"escape text kept as written", "a\\r\\nb", Utf16({'a', '\\', 'r', '\\', 'n', 'b'})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8TextToUtf16Crlf(row.utf8), row.utf16);
  }
}

// Decoding the bits is not enough: C0 AF would yield 0x2F, a slash, but only the one-byte form of
// it is valid.
TEST(Utf8TextToUtf16Crlf, RefusesWhatIsNotUtf8) {
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"GBK bytes", "\xB5\xB1\xC7\xB0"},
      {"lone continuation", "a\x80"},
      {"cut sequence at the end", "a\xE5\xBD"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF"},
      {"encoded surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW(Utf8TextToUtf16Crlf(row.bytes), std::invalid_argument);
  }
}

}  // namespace
}  // namespace qv
