/*
 * Checks the UTF-8 and UTF-16LE converters against each other and against byte sequences written
 * out by hand. A shared list of broken UTF-8 goes through the finder, the validity check, both
 * sanitizers and a round trip by way of UTF-16, which must agree on what is bad and on its
 * replacement. Valid text at the edges of each encoded length must come back unchanged. The
 * remaining tests cover broken UTF-16 input and counting or cutting by character instead of by
 * byte.
 */
#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";
// U+FFFD as one little-endian unit: the low byte FD comes first, then FF.
const std::string kFffdUtf16("\xFD\xFF", 2);

// Builds UTF-16LE bytes from bare units, so that a test can also write lone surrogates. A unit
// must fit 16 bits; 0x4E2D becomes 2D 4E.
std::string Utf16(std::initializer_list<unsigned> units) {
  std::string s;
  for (unsigned u : units) {
    s += static_cast<char>(u & 0xFF);
    s += static_cast<char>(u >> 8);
  }
  return s;
}

// Text that is not UTF-8, with the offset of the first bad byte and what the
// converters make of it (every bad byte one U+FFFD).
struct BadUtf8 {
  const char* name;
  std::string text;
  // For a character cut short this is the offset of its lead byte, not of the place where bytes
  // run out: "ab\xE4\xB8" gives 2.
  std::size_t firstBad;
  std::string sanitized;
};

const std::vector<BadUtf8>& BadCases() {
  // Literals such as "a\x80" "b" are split because a hex escape takes in every hex digit that
  // follows, and b is one.
  static const std::vector<BadUtf8> cases = {
      {"continuation byte alone", "a\x80" "b", 1, "a" + kFffd + "b"},
      {"overlong two bytes", "\xC0\xAF", 0, kFffd + kFffd},
      {"overlong two bytes C1", "\xC1\xBF", 0, kFffd + kFffd},
      {"overlong three bytes", "\xE0\x80\xAF", 0, kFffd + kFffd + kFffd},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, kFffd + kFffd + kFffd + kFffd},
      {"encoded high surrogate", "x\xED\xA0\x80", 1, "x" + kFffd + kFffd + kFffd},
      {"encoded low surrogate", "\xED\xBF\xBF", 0, kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, kFffd + kFffd + kFffd + kFffd},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, kFffd + kFffd + kFffd + kFffd},
      {"byte FF", "ab\xFF", 2, "ab" + kFffd},
      {"cut short at the end", "ab\xE4\xB8", 2, "ab" + kFffd + kFffd},
      {"lead byte followed by ASCII", "\xE4" "ab", 0, kFffd + "ab"},
      // Bad bytes at both sides of the eight-byte ASCII steps.
      {"bad byte 7 of 8", "abcdefg\x80", 7, "abcdefg" + kFffd},
      {"bad byte 9 after eight ASCII", "abcdefgh\x80", 8, "abcdefgh" + kFffd},
      {"bad byte after a character and ASCII",
       "\xE4\xB8\xAD" "abcdefghijk\xC3", 14, "\xE4\xB8\xAD" "abcdefghijk" + kFffd},
  };
  return cases;
}

TEST(Unicode, InvalidUtf8IsFoundAndReplacedAlike) {
  for (const BadUtf8& c : BadCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qv::FirstInvalidUtf8(c.text), c.firstBad);
    EXPECT_FALSE(qv::IsValidUtf8(c.text));
    EXPECT_EQ(qv::SanitizeUtf8(c.text), c.sanitized);
    std::string inPlace = c.text;
    qv::SanitizeUtf8InPlace(inPlace);
    EXPECT_EQ(inPlace, c.sanitized);
    // The UTF-16 encoder applies the same rules: what is invalid here does
    // not come out as a (possibly lone-surrogate) UTF-16 unit.
    EXPECT_EQ(qv::Utf16LeToUtf8(qv::Utf8ToUtf16Le(c.text)), c.sanitized);
  }
}

TEST(Unicode, ValidTextPassesUnchangedBothWays) {
  const std::vector<std::string> texts = {
      "",
      "plain ASCII, long enough for several eight-byte steps: 0123456789",
      "\xC2\x80\xDF\xBF",                                  // U+0080, U+07FF
      "\xE0\xA0\x80\xEF\xBF\xBF",                          // U+0800, U+FFFF
      "\xED\x9F\xBF\xEE\x80\x80",                          // U+D7FF, U+E000 around the surrogates
      "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",                  // U+10000, U+10FFFF
      "Title.CN=\xE8\xA1\x8C\xE8\xB7\x9D \xF0\x9F\x98\x80",  // CJK and an emoji
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(qv::IsValidUtf8(t));
    // Valid text, the empty string included, is reported by this marker.
    EXPECT_EQ(qv::FirstInvalidUtf8(t), qv::kAllValid);
    EXPECT_EQ(qv::SanitizeUtf8(t), t);
    EXPECT_EQ(qv::Utf16LeToUtf8(qv::Utf8ToUtf16Le(t)), t);
  }
  // The emoji U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D
  // give D83D and whose lower ten bits 0x200 give DE00.
  EXPECT_EQ(qv::Utf8ToUtf16Le("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), Utf16({'a', 0x4E2D, 0xD83D, 0xDE00}));
}

TEST(Unicode, LoneSurrogatesAndAnOddByteInUtf16) {
  struct Case {
    const char* name;
    std::string utf16;
    std::string utf8;
  };
  // A high surrogate counts only with a low one right after it. In D83D D83D DE00 the first unit
  // is therefore replaced, while the second still pairs up and yields the emoji.
  const Case cases[] = {
      {"high surrogate at the end", Utf16({'a', 0xD800}), "a" + kFffd},
      {"high surrogate before a letter", Utf16({0xD83D, 'b'}), kFffd + "b"},
      {"low surrogate alone", Utf16({0xDE00, 'c'}), kFffd + "c"},
      {"two high surrogates, then a low", Utf16({0xD83D, 0xD83D, 0xDE00}), kFffd + "\xF0\x9F\x98\x80"},
      {"odd last byte dropped", Utf16({'a', 'b'}) + "c", "ab"},
      // A non-ASCII unit at each place of the four-unit ASCII steps.
      {"unit 4 of 4", Utf16({'a', 'b', 'c', 0x4E2D, 'd'}), "abc\xE4\xB8\xAD" "d"},
      {"unit 5 after four ASCII", Utf16({'a', 'b', 'c', 'd', 0x80}), "abcd\xC2\x80"},
      {"high byte set in an ASCII run", Utf16({'a', 0x0161, 'c', 'd'}), "a\xC5\xA1" "cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qv::Utf16LeToUtf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(qv::Utf8ToUtf16Le("\xFF"), kFffdUtf16);
}

TEST(Unicode, CharactersCountedAndCut) {
  const std::string zhong = "\xE4\xB8\xAD";
  EXPECT_EQ(qv::Utf8Length("a" + zhong + "b"), 3u);
  // Two characters are four bytes here, one for the letter and three for the Chinese character; a
  // cut by bytes would split the latter.
  EXPECT_EQ(qv::Utf8Prefix("a" + zhong + "b", 2), "a" + zhong);
  EXPECT_EQ(qv::Utf8Prefix("a" + zhong + "b", 3), "a" + zhong + "b");
  EXPECT_EQ(qv::Utf8Prefix(zhong + zhong, 1), zhong);
}

}  // namespace
