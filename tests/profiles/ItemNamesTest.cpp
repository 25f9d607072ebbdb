// Names of items and values as the command line gives them, against the
// sample menu in English and Chinese; and the commands a list of changes
// becomes.
#include "ItemNames.h"

#include "GlobalStrings.h"
#include "ChangeCommands.h"

#include <gtest/gtest.h>

namespace {

using qv::FindItem;
using qv::FindValue;
using qv::ItemRef;

// Resolves typed item and value names against the sample menu, then checks the printer commands
// and profile keys built from its items. FindItem turns text into a page and index, FindValue
// turns text into a code for one item, and ComposeCommands takes page, index and code together.
// The language strings are global and stay loaded after this call, so a test that depends on
// titles has to load its own language instead of relying on the test before it.
std::unique_ptr<qv::MenuModel> SampleMenu(qv::ProgramLanguage language) {
  qv::LoadGlobalStringsFrom(language, qv::FindEmbeddedResource("RESSTRING"));
  auto model = std::make_unique<qv::MenuModel>();
  model->LoadAllFromFile(QV_SAMPLE_MENU);
  return model;
}

// said is compared only when page is -1, so rows that expect a match leave it empty.
struct ItemCase {
  qv::ProgramLanguage language;
  const char* text;
  int page;         // -1: refused
  int index;
  const char* said;  // part of the refusal
};

class ItemNames : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemNames, FindItem) {
  const ItemCase& c = GetParam();
  auto model = SampleMenu(c.language);
  std::string error;
  const auto ref = FindItem(*model, c.text, &error);
  if (c.page < 0) {
    EXPECT_FALSE(ref);
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(ref) << error;
  EXPECT_EQ(*ref, (ItemRef{static_cast<std::uint8_t>(c.page), c.index}));
}

// "Copy mode" is on pages 100 and 191, so the bare title is refused and the refusal offers 191:78,
// which another row resolves to page 191, index 2. A page prefix limits the search: 21 is found on
// page 100, but 99:21 is unknown. Cases are named by position because gtest takes only letters,
// digits and underscores, so a row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemNames,
    ::testing::Values(ItemCase{qv::kEnglish, "21", 100, 0, ""}, ItemCase{qv::kEnglish, "2f", 100, 14, ""},
                      ItemCase{qv::kEnglish, "LineSpacing", 100, 0, ""}, ItemCase{qv::kEnglish, "  line SPACING ", 100, 0, ""},
                      ItemCase{qv::kEnglish, "Pins in use", 99, 1, ""}, ItemCase{qv::kEnglish, "191:78", 191, 2, ""},
                      ItemCase{qv::kEnglish, "191:copy mode", 191, 2, ""}, ItemCase{qv::kEnglish, "100:Copy mode", 100, 8, ""},
                      ItemCase{qv::kSimplifiedChinese, "行距", 100, 0, ""}, ItemCase{qv::kSimplifiedChinese, "21", 100, 0, ""},
                      ItemCase{qv::kTraditionalChinese, "字元模式", 100, 3, ""},
                      ItemCase{qv::kEnglish, "Copy mode", -1, 0, "names several items"},
                      ItemCase{qv::kEnglish, "Copy mode", -1, 0, "191:78"},
                      ItemCase{qv::kEnglish, "Zeilenabstand", -1, 0, "100:21    Line spacing"},
                      ItemCase{qv::kSimplifiedChinese, "Line spacing", -1, 0, "行距"},  // titles of the current language only
                      ItemCase{qv::kEnglish, "99:21", -1, 0, "unknown item"},
                      ItemCase{qv::kEnglish, "7:21", -1, 0, "no page 7"}, ItemCase{qv::kEnglish, "", -1, 0, "unknown item"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct ValueCase {
  qv::ProgramLanguage language;
  int page, index;
  const char* text;
  // -999 can mark a refusal because no row expects it as a code; the lowest code expected is -20.
  std::int64_t value;  // -999: refused
  const char* said;
};

class ValueNames : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueNames, FindValue) {
  const ValueCase& c = GetParam();
  auto model = SampleMenu(c.language);
  qv::MenuItem item;
  model->GetItem(static_cast<std::uint8_t>(c.page), c.index, item);
  std::string error;
  const auto value = FindValue(item, c.text, &error);
  if (c.value == -999) {
    EXPECT_FALSE(value);
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(value) << error;
  EXPECT_EQ(*value, c.value);
}

// Stepped items take only the codes they list: 150 passes, while 151 is refused with 155 among the
// suggestions. The pins are a 24-bit mask with pin 1 at the top, so "Pin 1+pin 3" is 0x800000 +
// 0x200000 = 0xA00000 and pin 24 is 0x000001. 0x1000000 is one bit too high and is refused, while
// 0, no pin at all, is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueNames,
    ::testing::Values(
        ValueCase{qv::kEnglish, 100, 0, "1/8 inch (3.18 mm)", 1, ""}, ValueCase{qv::kEnglish, 100, 0, "1/8 INCH", 1, ""},
        ValueCase{qv::kEnglish, 100, 0, "1", 1, ""}, ValueCase{qv::kEnglish, 100, 0, "#0", 0, ""},
        ValueCase{qv::kEnglish, 100, 0, "$1", 1, ""}, ValueCase{qv::kSimplifiedChinese, 100, 0, "1/8 英寸", 1, ""},
        ValueCase{qv::kEnglish, 100, 8, "auto", 7, ""}, ValueCase{qv::kEnglish, 100, 8, "7", 7, ""},
        ValueCase{qv::kEnglish, 100, 1, "150", 150, ""}, ValueCase{qv::kEnglish, 100, 1, "150/10 inch", 150, ""},
        ValueCase{qv::kEnglish, 99, 5, "3", 3, ""},        // density: code 3 is "4/5"
        ValueCase{qv::kEnglish, 99, 5, "4/5", 3, ""},
        ValueCase{qv::kEnglish, 99, 6, "-20", -20, ""},
        ValueCase{qv::kEnglish, 99, 6, "-5/180 inch", -5, ""},  // the title holds a tab before its bracket
        ValueCase{qv::kEnglish, 99, 1, "Pin 1+pin 3", 0xA00000, ""}, ValueCase{qv::kEnglish, 99, 1, "0xA00000", 0xA00000, ""},
        ValueCase{qv::kEnglish, 99, 1, "0", 0, ""},
        ValueCase{qv::kEnglish, 100, 0, "2", -999, "0 = 1/6 inch (4.23 mm)"},
        ValueCase{qv::kEnglish, 100, 0, "1/7 inch", -999, "1 = 1/8 inch (3.18 mm)"},
        ValueCase{qv::kEnglish, 100, 0, "#9", -999, "no value code"},
        ValueCase{qv::kEnglish, 100, 1, "151", -999, "155 = 155/10 inch"},
        ValueCase{qv::kEnglish, 99, 6, "-21", -999, "-20 = -20/180 inch"},
        ValueCase{qv::kEnglish, 99, 1, "0x1000000", -999, "0x000001 = Pin 24"},
        ValueCase{qv::kEnglish, 99, 1, "-1", -999, "joined with"},
        ValueCase{qv::kEnglish, 99, 1, "Pin 1+", -999, "not a value"},
        ValueCase{qv::kEnglish, 100, 0, "", -999, "not a value"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ValueNamesAmbiguity, ATitleThatIsAnotherCodeIsRefused) {
  qv::MenuItem item;
  item.Title = "Copies";
  item.nParameterByte = 1;
  auto values = std::make_shared<qv::RuleValues>();
  // Code 0 is titled "1" and code 1 is titled "2", so the text "1" fits both codes. The lookup
  // refuses instead of preferring one, and points to "#1", which is read as a code only.
  values->RuleValue = {0, 1};
  values->RuleTitle = {"1", "2"};
  item.Rule = values;
  std::string error;
  EXPECT_FALSE(FindValue(item, "1", &error));  // title of code 0, and code 1
  EXPECT_NE(error.find("#1"), std::string::npos) << error;
  EXPECT_EQ(FindValue(item, "#1", &error), 1);
  EXPECT_EQ(FindValue(item, "2", &error), 1);  // a title only: code 2 does not exist
}

TEST(Commands, ItemsOfAPageGoInOneGroupAndMasksAlone) {
  auto model = SampleMenu(qv::kEnglish);
  using qv::ValueChange;
  const std::vector<ValueChange> changes{
      {{99, 2}, 1},         // self-test font
      {{100, 4}, 2},        // font
      {{99, 1}, 0x800001},  // pins: a mask
      {{100, 0}, 1},        // line spacing
  };
  const auto commands = qv::ComposeCommands(*model, changes);
  ASSERT_EQ(commands.size(), 3u);
  const std::string enter = "1B 1D 1E 05 01 1B 1D 1F ", save = "1B 1D 1E 05 02 1B 1D 1F";
  EXPECT_EQ(commands[0].Hex, enter + "1B 1D 1E 00 21 01 1B 1D 1F 1B 1D 1E 00 25 02 1B 1D 1F " + save);
  // Changes holds positions in the caller's list, in the order the items are sent: 3 is line
  // spacing, 1 is font.
  EXPECT_EQ(commands[0].Changes, (std::vector<std::size_t>{3, 1}));
  // The mask goes out as three bytes, high byte first: 0x800001 becomes 80 00 01. Item 62 of the
  // same page does not join it and gets its own enter and save.
  EXPECT_EQ(commands[1].Hex, enter + "1B 1D 1E 00 61 80 00 01 1B 1D 1F " + save);
  EXPECT_EQ(commands[2].Hex, enter + "1B 1D 1E 00 62 01 1B 1D 1F " + save);
  // No changes give no command at all, not a bare enter and save.
  EXPECT_TRUE(qv::ComposeCommands(*model, {}).empty());
}

TEST(Keys, TheSameInEveryLanguage) {
  std::vector<std::string> keys[2];
  int n = 0;
  for (qv::ProgramLanguage language : {qv::kEnglish, qv::kSimplifiedChinese}) {
    auto model = SampleMenu(language);
    for (std::uint8_t page : qv::PagesOf(*model))
      for (std::int32_t k = 0; k < model->GetItemLength(page); ++k) {
        qv::MenuItem item;
        model->GetItem(page, k, item);
        keys[n].push_back(std::to_string(page) + ":" + qv::ItemKey(item));
      }
    ++n;
  }
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(keys[0].size(), 44u);
  EXPECT_EQ(keys[0].front(), "100:21");
  // The sort comes last because the checks above depend on menu order, and adjacent_find needs it
  // to bring duplicates together. The page is part of each string, so the same key on two pages
  // would still pass.
  std::sort(keys[0].begin(), keys[0].end());
  EXPECT_EQ(std::adjacent_find(keys[0].begin(), keys[0].end()), keys[0].end());
}

}  // namespace

namespace {

// The instruction is preferred, and the name serves only when it is empty. Blanks and line ends
// are dropped, letters become upper case, and "#" and ";" become underscores, as in TOPFORM_1. In
// a profile those two characters start a comment after an item, and a key with a blank inside is
// refused.
TEST(Keys, ReadBackFromAProfileWhateverTheMenuWrites) {
  struct {
    const char* get;
    const char* name;
    const char* key;
  } cases[] = {
      {"21", "LineSpacing", "21"}, {" 1b 2f\r\n", "X", "1B2F"}, {"", "TopOfForm", "TOPOFFORM"},
      {"", "Top form#1", "TOPFORM_1"}, {"4B;", "", "4B_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.get);
    qv::MenuItem item;
    item.GetInstruction = c.get;
    item.Name = c.name;
    EXPECT_EQ(qv::ItemKey(item), c.key);
  }
}

}  // namespace
