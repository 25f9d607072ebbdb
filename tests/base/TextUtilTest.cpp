// The one trimmer and the one writer of INI lines.
#include "ProfileFile.h"
#include "base/TextUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(TextUtil, TrimDropsItsSetFromBothEndsOnly) {
  using qv::TrimSet;
  const struct {
    std::string text;
    TrimSet set;
    std::string trimmed;
  } cases[] = {
      {" \t a b \t\r", TrimSet::Blanks, "a b"},
      {"\r\tx\r", TrimSet::Blanks, "x"},
      {"\nx\x01", TrimSet::Blanks, "\nx\x01"},  // profile rules: LF and other controls stay
      {"\n\x01 x y\v\f\x1F", TrimSet::BlanksAndControls, "x y"},
      {"x\x7F", TrimSet::BlanksAndControls, "x\x7F"},
      {"\xE4\xB8\xAD", TrimSet::BlanksAndControls, "\xE4\xB8\xAD"},  // bytes above 0x7F are text
      {" \t ", TrimSet::Blanks, ""},
      {"", TrimSet::BlanksAndControls, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qv::TrimBlanks(c.text, c.set), c.trimmed);
  }
}

TEST(TextUtil, IniLinesInEachFormatTheProgramWrites) {
  const qv::IniLineFormat windows{};                // what the profile writer writes
  const qv::IniLineFormat report{" = ", "\r\n"};     // the values report
  const qv::IniLineFormat readable{" = ", "\n"};     // settings profiles
  EXPECT_EQ(qv::IniSectionLine("ReadPrinter", windows), "[ReadPrinter]\r\n");
  EXPECT_EQ(qv::IniKeyLine("Count", "5", windows), "Count=5\r\n");
  EXPECT_EQ(qv::IniKeyLine("3", "", report), "3 = \r\n");
  EXPECT_EQ(qv::IniKeyLine("21", "1", readable, "Line spacing: 1/8 inch"),
            "21 = 1                # Line spacing: 1/8 inch\n");
  EXPECT_EQ(qv::IniSectionLine("Page 100", readable, "Basic settings"), "[Page 100]            # Basic settings\n");
  // A line reaching the comment column keeps two blanks before the comment.
  EXPECT_EQ(qv::IniKeyLine("LongerKeyName", "0x800000", readable, "c"), "LongerKeyName = 0x800000  # c\n");
  EXPECT_EQ(qv::IniKeyLine("K", "v", readable, ""), "K = v\n");
  // Nothing given to a line can start another line or section.
  EXPECT_EQ(qv::IniKeyLine("Key\nX", "a\r\n[ReadPrinter]\tb", windows, "c\nd"),
            "Key X=a  [ReadPrinter]\tb  # c d\r\n");
  EXPECT_EQ(qv::IniSectionLine("S]\r\n[T", windows), "[S]  [T]\r\n");
}

}  // namespace
