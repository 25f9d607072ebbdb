// The code page of the session, the conversions from and to it, and the one
// reader of the environment they rest on; the program and the port library
// both use these, so that each reads the other's 8-bit texts.
#include "base/CodePage.h"
#include "base/Environment.h"
#include "base/Unicode.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"

#include <optional>
#include <string>

namespace {

using qv::test::ScopedEnv;

TEST(Environment, EmptyCountsAsUnset) {
  const char* name = "QV_ENVIRONMENT_TEST_VALUE";
  {
    ScopedEnv set(name, std::string("/some/dir"));
    EXPECT_EQ(qv::EnvironmentValue(name), "/some/dir");
  }
  {
    ScopedEnv empty(name, std::string());
    EXPECT_EQ(qv::EnvironmentValue(name), std::nullopt);
  }
  ScopedEnv unset(name, std::nullopt);
  EXPECT_EQ(qv::EnvironmentValue(name), std::nullopt);
}

TEST(CodePage, OfEveryLocaleWithEmptyVariablesTakenAsUnset) {
  struct Row {
    std::optional<std::string> all, messages, lang;
    unsigned codePage;
  };
  const Row rows[] = {
      {{}, {}, "zh_CN.UTF-8", 936},          {{}, {}, "zh_SG.GB2312", 936},
      {{}, {}, "zh_TW.UTF-8", 950},          {{}, {}, "zh_HK.UTF-8@x", 950},
      {{}, {}, "zh_MO", 950},                {{}, {}, "zh", 1252},
      {{}, {}, "ja_JP.UTF-8", 932},          {{}, {}, "ko_KR.EUC-KR", 949},
      {{}, {}, "ru_RU.UTF-8", 1251},         {{}, {}, "de_DE.UTF-8", 1252},
      {{}, {}, "C", 1252},                   {{}, {}, {}, 1252},
      {"zh_CN.UTF-8", {}, "ja_JP", 936},     {"", "zh_TW", "ja_JP", 950},
      {{}, "", "ko_KR", 949},                {"", "", "", 1252},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.all.value_or("-") + " " + row.messages.value_or("-") + " " + row.lang.value_or("-"));
    ScopedEnv all("LC_ALL", row.all), messages("LC_MESSAGES", row.messages), lang("LANG", row.lang);
    EXPECT_EQ(qv::GetAnsiCodePage(), row.codePage);
  }
}

TEST(CodePage, ConversionsGiveValidTextWhateverTheyAreGiven) {
  const std::string texts[] = {
      "ascii only", "Caf\xC3\xA9", "\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA", "\xB4\xF2\xD3\xA1",
      std::string("a\0b\xFF\xFE", 5), "\xF0\x9F\x96\xA8 printer", "\xC3",
      std::string(5000, '\xB4'),  // longer than the first guess of room would be for some
  };
  for (unsigned codePage : {936u, 950u, 932u, 949u, 1251u, 1252u}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::to_string(codePage) + " " + text.substr(0, 20));
      const std::string utf8 = qv::AnsiToUtf8(text, codePage);
      EXPECT_TRUE(qv::IsValidUtf8(utf8));
      // What came from the code page goes back to the same bytes.
      if (utf8.find('?') == std::string::npos) {
        EXPECT_EQ(qv::Utf8ToAnsi(utf8, codePage), text);
      }
    }
  }
}

TEST(CodePage, KnownCharactersAndOneQuestionMarkPerByteThatCannotGo) {
  const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D
  struct Row {
    unsigned codePage;
    std::string utf8, ansi;
  };
  const Row rows[] = {
      {936, zhong, "\xD6\xD0"},
      {950, zhong, "\xA4\xA4"},
      {932, zhong, "\x92\x86"},
      {1252, "Caf\xC3\xA9", "Caf\xE9"},
      {1251, "\xD0\x96", "\xC6"},  // U+0416
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codePage);
    EXPECT_EQ(qv::Utf8ToAnsi(row.utf8, row.codePage), row.ansi);
    EXPECT_EQ(qv::AnsiToUtf8(row.ansi, row.codePage), row.utf8);
  }
  EXPECT_EQ(qv::Utf8ToAnsi(zhong, 1252), "???");
  EXPECT_EQ(qv::AnsiToUtf8("\x81", 936), "?");  // incomplete double-byte character
  EXPECT_EQ(qv::AnsiToUtf8("a\x81", 936), "a?");
}

}  // namespace
