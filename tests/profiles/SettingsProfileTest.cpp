// The settings profile format: what is read, what is refused and why, and
// that what is written reads back the same.
#include "SettingsProfile.h"

#include <gtest/gtest.h>

namespace {

using qv::FormatSettingsProfile;
using qv::ParseSettingsProfile;
using qv::SettingsProfile;

const std::string kHead = "[Profile]\nFormat = 1\nModel = QA-210\n";

struct ReadCase {
  const char* name;
  // A std::string, so that rows can hold NUL bytes; those rows pass an explicit length, as a plain
  // literal would end at the first NUL.
  std::string text;
  const char* error;  // part of the reason; nullptr: read
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, ReadOrRefusedWithTheReason) {
  const ReadCase& c = GetParam();
  const auto parse = ParseSettingsProfile(c.text);
  // The null check has to come first, as error is handed to find() below.
  if (!c.error) {
    ASSERT_TRUE(parse.Profile) << parse.Error;
    EXPECT_EQ(parse.Profile->Model, "QA-210");
    return;
  }
  EXPECT_FALSE(parse.Profile);
  EXPECT_NE(parse.Error.find(c.error), std::string::npos) << parse.Error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"minimal", kHead + "[End]\n", nullptr},
        ReadCase{"windows_line_ends_and_bom", "\xEF\xBB\xBF" "[Profile]\r\nFormat = 1\r\nModel = QA-210\r\n[Page 100]\r\n21 = 1\r\n[End]\r\n", nullptr},
        ReadCase{"comments_everywhere", "# made by hand\n; old style\n" + kHead + "[Page 100]  # Basic\n21=1 # Line spacing\n  22 = $6E ; hex\n[End]\n# trailer\n", nullptr},
        ReadCase{"no_end_after_last_item", kHead + "[Page 100]\n21 = 1\n", "cut short"},
        ReadCase{"cut_in_a_line", kHead + "[Page 100]\n21 = 1\n22 =", "cut short"},
        ReadCase{"empty_file", "", "no [Profile] section"},
        ReadCase{"utf16", std::string("\xFF\xFE[\0P\0r\0", 8), "UTF-16"},
        ReadCase{"latin1_comment", kHead + "# Zeilenabst\xE4nde\n[End]\n", "not UTF-8"},
        ReadCase{"nul_bytes", kHead + std::string("\0\0", 2) + "[End]\n", "NUL"},
        ReadCase{"value_not_a_number", kHead + "[Page 100]\n21 = one\n[End]\n", "line 5: the value of 21 is not a number"},
        ReadCase{"value_beyond_32_bits", kHead + "[Page 100]\n21 = 99999999999\n[End]\n", "line 5"},
        ReadCase{"item_twice", kHead + "[Page 100]\n21 = 1\n21 = 0\n[End]\n", "line 6: item 21 appears twice"},
        ReadCase{"page_twice", kHead + "[Page 100]\n[Page 100]\n[End]\n", "page 100 appears twice"},
        ReadCase{"page_not_a_number", kHead + "[Page basic]\n[End]\n", "no page number"},
        ReadCase{"page_too_big", kHead + "[Page 256]\n[End]\n", "no page number"},
        ReadCase{"unknown_section", kHead + "[Pages 100]\n[End]\n", "unknown section"},
        ReadCase{"item_before_profile", "[Page 100]\n21 = 1\n" + kHead + "[End]\n", "before the [Profile]"},
        ReadCase{"key_before_any_section", "Model = QA-210\n" + kHead + "[End]\n", "line 1"},
        ReadCase{"line_without_equals", kHead + "[Page 100]\n21 1\n[End]\n", "line 5: expected"},
        ReadCase{"bad_item_key", kHead + "[Page 100]\nline spacing = 1\n[End]\n", "no item key"},
        ReadCase{"text_after_end", kHead + "[End]\n21 = 1\n", "after [End]"},
        ReadCase{"newer_format", "[Profile]\nFormat = 2\nModel = QA-210\n[End]\n", "format 2"},
        ReadCase{"no_format", "[Profile]\nModel = QA-210\n[End]\n", "no Format"},
        ReadCase{"no_model", "[Profile]\nFormat = 1\n[End]\n", "no Model"},
        ReadCase{"unknown_header_key", kHead + "Colour = red\n[End]\n", "unknown key"},
        ReadCase{"header_key_twice", kHead + "Model = QA-220\n[End]\n", "appears twice"},
        ReadCase{"section_not_closed", kHead + "[Page 100\n[End]\n", "must end with"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Profile, WrittenProfileReadsBackTheSame) {
  SettingsProfile p;
  p.Model = "QA-210 #2";           // "#" in a header value is not a comment there
  p.MenuHash = "crc32:0123ABCD";
  p.Printer = "Branch 7";
  p.Host = "pc-07";
  p.Time = "2026-12-14T10:00:00Z";
  p.Pages.push_back({100, "Basic settings", {}});
  p.Pages[0].Entries.push_back({"21", 1, false, "Line spacing: 1/8 inch (3.18 mm)", 0});
  // Each line break character becomes one blank, so "\r\n" leaves two. A raw break would put the
  // rest of the comment on a line of its own, which the parser would refuse for want of "=".
  p.Pages[0].Entries.push_back({"66", -5, false, "two\nlines\r\nof comment", 0});
  p.Pages.push_back({99, "", {}});
  // With the flag true the value is written in hex, here 0xA00000; the entries above, with false,
  // hold plain decimal values.
  p.Pages[1].Entries.push_back({"61", 0xA00000, true, "Pins", 0});
  const std::string text = FormatSettingsProfile(p);
  EXPECT_NE(text.find("\n61 = 0xA00000"), std::string::npos) << text;
  EXPECT_NE(text.find("# two lines  of comment\n"), std::string::npos) << text;
  const auto parse = ParseSettingsProfile(text);
  ASSERT_TRUE(parse.Profile) << parse.Error << "\n" << text;
  const SettingsProfile& q = *parse.Profile;
  EXPECT_EQ(q.Model, p.Model);
  EXPECT_EQ(q.MenuHash, p.MenuHash);
  EXPECT_EQ(q.Printer, p.Printer);
  EXPECT_EQ(q.Host, p.Host);
  EXPECT_EQ(q.Time, p.Time);
  ASSERT_EQ(q.Pages.size(), 2u);
  EXPECT_EQ(q.Pages[1].Page, 99);
  ASSERT_EQ(q.Pages[0].Entries.size(), 2u);
  EXPECT_EQ(q.Pages[0].Entries[1].Value, -5);
  ASSERT_NE(q.Find(99, "61"), nullptr);
  EXPECT_EQ(q.Find(99, "61")->Value, 0xA00000);
  // Entries are found by page and key together: 61 is on page 99 only, so page 100 gives null.
  EXPECT_EQ(q.Find(100, "61"), nullptr);
  EXPECT_EQ(q.EntryCount(), 3u);
}

TEST(Profile, MenuHashFollowsEveryByte) {
  EXPECT_EQ(qv::MenuHashOf(""), "crc32:00000000");
  EXPECT_EQ(qv::MenuHashOf("123456789"), "crc32:CBF43926");  // the CRC-32 check value
  // The texts differ in a single bit, and a CRC-32 changes for any such difference, so this does
  // not pass by luck.
  EXPECT_NE(qv::MenuHashOf("Default=0"), qv::MenuHashOf("Default=1"));
}

}  // namespace
