/*
 * Checks how ParseItemRule turns an item's rule text into values and titles, and which faults it
 * reports on the way. A table drives one parameterised test under the C locale; single tests cover
 * a series that cannot be built and the restoring of blanks. The last fixture repeats the length
 * suffixes under a German locale, which it compiles once for the suite and makes findable through
 * LOCPATH before each test switches to it.
 */
#include "Locale.h"
#include "CompiledLocale.h"
#include "MenuTestUtil.h"

using namespace qvtest;

namespace {

// `values` and `titles` run in parallel, one pair for each entry, and `faults` holds the reported
// texts in order. In `rule` the separator is a backslash followed by the letter r, two characters
// as in a menu file, hence the doubled backslash in the literals.
struct RuleCase {
  const char* name;
  const char* type;
  std::string rule;
  std::vector<std::int32_t> values;
  std::vector<std::string> titles;
  std::vector<std::string> faults;
};

// Item title used in fault messages.
constexpr const char* kTitle = "Spacing";

// A series runs from Min to Max by Step. The title shows value plus DisplayAdd, but the length is
// the bare value times mmMultiply: value 3 gives "4 line" and 3 * 4.23 = 12.69. A multiplier of 0
// or as small as 0.0005 drops the suffix. Exchanged bounds with a negative step still give rising
// values. In an enumeration a bad entry is reported with its index from 0 and kept as value 0 with
// an empty title, so "0=a,1=b," reports (2) and yields three values.
const RuleCase kRules[] = {
    {"enumeration", "ENUM", "0=10 CPI\\r1=12 CPI\\r2=15 CPI", {0, 1, 2}, {"10 CPI", "12 CPI", "15 CPI"}, {}},
    {"series with millimetres", "SERIAL", "Min=0\\rMax=3\\rStep=1\\rDisplayAdd=1\\rTitle= line\\rmmMultiply=4.23",
     {0, 1, 2, 3}, {"1 line\t ( 0.00mm )", "2 line\t ( 4.23mm )", "3 line\t ( 8.46mm )", "4 line\t ( 12.69mm )"}, {}},
    {"series bounds exchanged", "SERIAL", "Min=10\\rMax=0\\rStep=-5\\rDisplayAdd=0\\rTitle=%",
     {0, 5, 10}, {"0%", "5%", "10%"}, {}},
    {"series stops below max", "SERIAL", "Min=0\\rMax=10\\rStep=3\\rDisplayAdd=0", {0, 3, 6, 9}, {"0", "3", "6", "9"}, {}},
    {"series names without case, first wins, in any order", "SERIAL",
     "title=x\\rSTEP=2\\rmin=1\\rMax=5\\rDisplayAdd=$10\\rMin=0", {1, 3, 5}, {"17x", "19x", "21x"}, {}},
    {"tiny multiplier gives no suffix", "SERIAL", "Min=0\\rMax=1\\rStep=1\\rDisplayAdd=0\\rmmMultiply=0.0005",
     {0, 1}, {"0", "1"}, {}},
    {"negative multiplier gives negative lengths", "SERIAL", "Min=0\\rMax=1\\rStep=1\\rDisplayAdd=0\\rmmMultiply=-0.5",
     {0, 1}, {"0\t ( 0.00mm )", "1\t ( -0.50mm )"}, {}},
    {"unreadable multiplier counts as 0", "SERIAL", "Min=0\\rMax=0\\rStep=1\\rDisplayAdd=0\\rmmMultiply=abc",
     {0}, {"0"}, {}},
    {"empty enumeration", "ENUM", "", {}, {}, {}},
    {"lower-case type", "enum", "7=Seven", {7}, {"Seven"}, {}},
    {"unknown type", "LIST", "0=a", {}, {}, {}},
    {"empty type", "", "0=a", {}, {}, {}},
    {"trailing comma adds an empty entry", "ENUM", "0=a,1=b,", {0, 1, 0}, {"a", "b", ""},
     {"while parseing Enum rule\"Spacing\"(2)Exception !"}},
    {"two commas enclose an empty entry", "ENUM", "0=a,,1=b", {0, 0, 1}, {"a", "", "b"},
     {"while parseing Enum rule\"Spacing\"(1)Exception !"}},
    {"entry without equals sign", "ENUM", "0=a\\rjunk\\r2=c", {0, 0, 2}, {"a", "", "c"},
     {"while parseing Enum rule\"Spacing\"(1)Exception !"}},
    {"blanks around equals sign", "ENUM", "0 = Off\\r 1 =  On ", {0, 1}, {"Off", "On"}, {}},
    {"blanks and tabs inside belong to the entry", "ENUM", "0=Auto (12 cpi)\\r1=a\tb", {0, 1}, {"Auto (12 cpi)", "a\tb"}, {}},
    {"quoted entry keeps its commas", "ENUM", "\"1=A,B\",2=\"\"C\"\"", {1, 2}, {"A,B", "\"\"C\"\""}, {}},  // quotes count only at the start
    {"doubled quotes inside quotes", "ENUM", "\"3=say \"\"hi\"\"\"", {3}, {"say \"hi\""}, {}},
    {"hexadecimal and signed values", "ENUM", "$10=a\\r0x20=b\\rx30=c\\r-2=d", {16, 32, 48, -2}, {"a", "b", "c", "d"}, {}},
    {"control characters separate entries", "ENUM", "0=a\x01" "1=b", {0, 1}, {"a", "b"}, {}},
    {"caret and backquote read as blank and tab", "ENUM", "0=a^b`c", {0}, {"a b\tc"}, {}},
    {"four entries are enough for a series", "SERIAL", "Min=0\\rMax=1\\rStep=1\\rDisplayAdd=0", {0, 1}, {"0", "1"}, {}},
};

class RuleParse : public ::testing::TestWithParam<RuleCase> {
 protected:
  // Fixes the decimal point that the expected lengths are written with.
  UseLanguage m_language{"C"};
};

TEST_P(RuleParse, ValuesTitlesAndFaults) {
  const RuleCase& c = GetParam();
  qv::MenuModel model;
  Faults faults;
  model.SetFaultReporter(&faults);
  qv::MenuItem item;
  item.Title = kTitle;
  item.RuleType = c.type;
  item.RuleString = c.rule;
  model.ParseItemRule(item);
  EXPECT_EQ(item.Rule->RuleValue, c.values);
  EXPECT_EQ(item.Rule->RuleTitle, c.titles);
  // The count is stored apart from the list, so the two have to agree.
  EXPECT_EQ(item.nRuleValueCount, c.values.size());
  EXPECT_EQ(faults.texts, c.faults);
  for (const auto& cap : faults.captions) EXPECT_EQ(cap, "Rule parse error");
}

// GoogleTest allows only letters, digits and underscores here, so "empty type" becomes empty_type.
// Names in kRules must stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Rules, RuleParse, ::testing::ValuesIn(kRules), [](const auto& info) {
  std::string n;
  // The cast matters because isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

TEST(RuleParseFaults, SeriesWithFewerThanFourEntries) {
  UseLanguage language("C");
  qv::MenuModel model;
  Faults faults;
  model.SetFaultReporter(&faults);
  qv::MenuItem item;
  item.Title = "Gap";
  item.RuleType = "SERIAL";
  item.RuleString = "Min=0\\rMax=1\\rStep=1";
  // DisplayAdd is missing, so the series cannot be built after the report.
  EXPECT_THROW(model.ParseItemRule(item), qv::MenuError);
  // Stops the test here if nothing was reported, since the next line reads element 0.
  ASSERT_EQ(faults.texts.size(), 1u);
  EXPECT_EQ(faults.texts[0], "while parseing Serial rule\"Gap\"Exception !\r\nMay be leak to write a key word");
}

TEST(RestoreRuleBlanks, TurnsMarksBackAndTrims) {
  std::string out;
  // A caret becomes a blank and a backquote a tab before the ends are trimmed, so the outer carets
  // vanish together with the line break while the inner marks survive.
  qv::RestoreRuleBlanks("^^a^b`c\r\n^", out);
  EXPECT_EQ(out, "a b\tc");
}

}  // namespace

namespace {

// Lengths follow the user's decimal separator: a German locale, compiled into
// a private directory for the test, writes and reads a comma.
class CommaLocale : public ::testing::Test {
 protected:
  // Runs once for the suite; the directory has to outlive each test that points LOCPATH at it.
  static void SetUpTestSuite() {
    dir.emplace("qv-locale");
    built = qv::test::CompileLocale(dir->Path(), "de_DE");
  }
  static void TearDownTestSuite() { dir.reset(); }
  void SetUp() override {
    // A failed assertion here makes GoogleTest skip the test body. TearDown() still runs, and
    // resetting the empty optionals does nothing.
    ASSERT_TRUE(built) << "localedef could not compile de_DE (Debian package locales)";
    // glibc looks for locales in LOCPATH, so it must be set before the language is switched;
    // TearDown() undoes the two in reverse order.
    m_locPath.emplace("LOCPATH", dir->Path());
    m_language.emplace("de_DE.UTF-8");
  }
  void TearDown() override {
    m_language.reset();
    m_locPath.reset();
  }
  // Optional, because both must be created inside SetUp(), after the check that the locale exists.
  std::optional<qv::test::ScopedEnv> m_locPath;
  std::optional<UseLanguage> m_language;
  std::vector<std::string> Titles(const std::string& rule) {
    qv::MenuModel model;
    qv::MenuItem item;
    item.RuleType = "SERIAL";
    item.RuleString = rule;
    model.ParseItemRule(item);
    return item.Rule->RuleTitle;
  }
  static inline std::optional<qv::test::TempDir> dir;
  static inline bool built = false;
};

TEST_F(CommaLocale, SeriesLengthsUseTheLocaleSeparator) {
  EXPECT_EQ(qv::GetDecimalSeparator(), ',');
  // A comma separates entries, so a decimal comma needs the entry quoted.
  EXPECT_EQ(Titles("Min=0\\rMax=1\\rStep=1\\rDisplayAdd=1\\rTitle= line\\r\"mmMultiply=4,23\""),
            (std::vector<std::string>{"1 line\t ( 0,00mm )", "2 line\t ( 4,23mm )"}));
  // Unquoted, the text splits into "mmMultiply=4" and a stray "23", so value 1 gives 4,00 and not
  // 4,23.
  EXPECT_EQ(Titles("Min=0\\rMax=1\\rStep=1\\rDisplayAdd=1\\rmmMultiply=4,23"),
            (std::vector<std::string>{"1\t ( 0,00mm )", "2\t ( 4,00mm )"}));
  // A point is no separator here: the multiplier is unreadable and counts as 0.
  EXPECT_EQ(Titles("Min=0\\rMax=1\\rStep=1\\rDisplayAdd=1\\rmmMultiply=4.23"),
            (std::vector<std::string>{"1", "2"}));
}

}  // namespace
