/*
 * Checks how the process locale is turned into a language id and an ANSI code page, and how text
 * is converted between UTF-8, code pages and UTF-16LE. The first test runs a table of environment
 * values through both queries; the second gives the conversions explicit code pages, so its
 * results do not depend on the environment.
 */
#include "Locale.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"

#include <cstdlib>

namespace {

struct LocaleCase {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  std::uint16_t langId;
  unsigned codePage;
};

// Language id and code page are separate results: ru_RU keeps the fallback id 0x0409 but gets
// 1251, and "zh" without a region gets both fallbacks, 0x0409 and 1252.
const LocaleCase kLocales[] = {
    {"", "", "zh_TW.UTF-8", 0x0404, 950},
    {"", "", "zh_HK.UTF-8", 0x0C04, 950},
    {"", "", "zh_MO", 0x1404, 950},
    {"", "", "zh_CN.GB2312", 0x0804, 936},
    {"", "", "zh_SG.UTF-8", 0x1004, 936},
    {"", "", "ja_JP.UTF-8", 0x0411, 932},
    {"", "", "ko_KR.UTF-8", 0x0412, 949},
    {"", "", "ru_RU.UTF-8", 0x0409, 1251},
    {"", "", "de_DE.UTF-8", 0x0409, 1252},
    {"", "", "zh", 0x0409, 1252},
    {"", "", "", 0x0409, 1252},
    {"zh_CN.UTF-8", "zh_TW.UTF-8", "en_US.UTF-8", 0x0804, 936},  // LC_ALL first
    {"", "zh_TW.UTF-8", "en_US.UTF-8", 0x0404, 950},             // then LC_MESSAGES
};

TEST(Locale, LanguageAndCodePageFromTheEnvironment) {
  for (const LocaleCase& c : kLocales) {
    SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lcMessages + "|" + c.lang);
    // All three are set for each row, as an LC_ALL inherited from the shell would outrank the LANG
    // under test.
    qv::test::ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
    EXPECT_EQ(qv::GetSystemDefaultLangID(), c.langId);
    EXPECT_EQ(qv::GetAnsiCodePage(), c.codePage);
  }
}

TEST(Locale, ConversionsRoundTripAndReplaceWhatCannotBeConverted) {
  const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D
  EXPECT_EQ(qv::Utf8ToAnsi(zhong, 936), "\xD6\xD0");
  EXPECT_EQ(qv::AnsiToUtf8("\xD6\xD0", 936), zhong);
  EXPECT_EQ(qv::Utf8ToAnsi(zhong, 1252), "???");  // one '?' per byte that cannot go
  EXPECT_EQ(qv::AnsiToUtf8("\x81", 936), "?");   // incomplete double-byte character
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(qv::Utf16LeToUtf8(qv::Utf8ToUtf16Le("a" + zhong + emoji)), "a" + zhong + emoji);
  // The explicit length is needed: the first byte is zero, so a plain C string would end before
  // it.
  EXPECT_EQ(qv::Utf16LeToUtf8(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");  // lone surrogate
  // The limit counts characters: 2 keeps 'a' and the three-byte character, four bytes in all.
  EXPECT_EQ(qv::Utf8Prefix("a" + zhong + "b", 2), "a" + zhong);
  EXPECT_EQ(qv::Utf8Length("a" + zhong + "b"), 3u);
}

}  // namespace
