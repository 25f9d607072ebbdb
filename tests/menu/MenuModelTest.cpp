/*
 * Loads small menu texts and options files and checks what the model and the program options make
 * of them. A menu test writes its text, loads it, and reads back through the global settings, the
 * item lookups or the title lookup. Pages are numbers: 0 is the Advance page, 99 Maintenance, 100
 * Base, and from 128 on the sub groups, so 128 is SubGroup01 and 191 is SubGroup64. Positions
 * count from 0 while section names count from 01.
 */
#include "MenuTestUtil.h"
#include "ProgramOptions.h"

using namespace qvtest;
using qv::MenuItem;

namespace {

class Model : public ::testing::Test {
 protected:
  // English makes the loader read the .EN keys; a test that needs another language creates a
  // further UseLanguage on top.
  UseLanguage m_language{"en_US.UTF-8"};
};

TEST_F(Model, GlobalDefaultsApplyToAMenuWithOnlyItsVersion) {
  Loaded m("[GlobalSettings]\r\nMenuVersion=1\r\n");
  const qv::MenuHeader& g = m.model.GlobalInfos();
  EXPECT_EQ(g.MenuVersion, 1);
  EXPECT_EQ(g.PrinterName, "Quorvant Printer");
  EXPECT_EQ(g.InstructionTail, "1B 1D 1F");
  EXPECT_EQ(g.EnterInstruction, "1B 1D 1E 05 01 1B 1D 1F");
  EXPECT_EQ(g.SaveInstruction, "1B 1D 1E 05 02 1B 1D 1F");
  EXPECT_EQ(g.InstructionGetValueClass, "1B 1D 1E 05 03");
  EXPECT_EQ(g.TimeOutPage, 3500);
  EXPECT_EQ(g.TimeOutItem, 3000);
  EXPECT_EQ(g.ReadOnLastFail, 1);
  EXPECT_EQ(g.SleepBeforeRead, 30u);
  EXPECT_EQ(g.ReadMenuDelay, 1000u);
  EXPECT_TRUE(g.ClearBeforeReadMenu);
  EXPECT_TRUE(g.MinusEnable);
  EXPECT_FALSE(g.AffirmReadDisable);
  // The prefix is held as parsed bytes, while the instructions stay hex text. By default it has
  // the same bytes as InstructionGetValueClass, so a reply is recognised by the echoed request.
  EXPECT_EQ(g.ReturnPrefix, (qv::Bytes{0x1B, 0x1D, 0x1E, 0x05, 0x03}));
}

// Without a menu the fetch from the printer still needs real time-outs.
TEST_F(Model, MissingFileGivesTheDefaultsAndNoItems) {
  qv::MenuModel model;
  // Neither load throws for a missing file. MenuVersion 0 is what differs from a loaded menu here.
  model.LoadFromFile("/nonexistent/QA-210_Settings.Dat");
  model.LoadPrinterMenu("/nonexistent/QA-210_Settings.Dat");
  EXPECT_EQ(model.GlobalInfos().MenuVersion, 0);
  EXPECT_EQ(model.GlobalInfos().TimeOutPage, 3500);
  EXPECT_EQ(model.GlobalInfos().ReadOnLastFail, 1);
  EXPECT_EQ(model.GlobalInfos().InstructionTail, "1B 1D 1F");
  EXPECT_EQ(model.GetItemLength(100), 0);
}

// Section names match without case. 0x0DAC reads as 3500 and $10 as 16, the unreadable "abc" falls
// back to the default 3000, and any non-zero number such as 2 counts as true. An empty
// ReturnPrefix is a value of its own and does not bring the default back.
TEST_F(Model, GlobalValuesFollowTheProfileRules) {
  Loaded m(
      "[globalsettings]\nTimeOutPage=0x0DAC\nTimeOutItem=abc\nAffirmReadDisable=2\n"
      "ReturnPrefix=\nWriteReadDelay=$10\nClearBeforeReadMenu=0\n");
  const qv::MenuHeader& g = m.model.GlobalInfos();
  EXPECT_EQ(g.TimeOutPage, 3500);
  EXPECT_EQ(g.TimeOutItem, 3000);
  EXPECT_TRUE(g.AffirmReadDisable);
  EXPECT_TRUE(g.ReturnPrefix.empty());
  EXPECT_EQ(g.WriteReadDelay, 16u);
  EXPECT_FALSE(g.ClearBeforeReadMenu);
}

TEST_F(Model, LanguageChoosesTheKeys) {
  // The text starts with a UTF-8 byte order mark; unless it is skipped, the first section header
  // would not be recognised.
  const std::string menu =
      "\xEF\xBB\xBF[BaseItemME]\nTitle.EN=Settings\nTitle.CHT=\xE8\xA8\xAD\xE5\xAE\x9A\nIcon=100_SETTINGS\n"
      "[BaseSection]\nItemCount=1\n[BaseItem01]\nTitle.CN=\xE8\xA1\x8C\xE8\xB7\x9D\n";
  MenuItem it;
  {
    Loaded m(menu);
    // The index item of page 100 comes from [BaseItemME], apart from the numbered items of that
    // page.
    m.model.GetIndexItem(100, it);
    EXPECT_EQ(it.Title, "Settings");
    m.model.GetItem(100, 0, it);
    // A title missing in the current language stays empty; no other language stands in for it.
    EXPECT_EQ(it.Title, "");  // only Title.CN in the file
  }
  UseLanguage hongKong("zh_HK.UTF-8");
  Loaded m(menu);
  m.model.GetIndexItem(100, it);
  // Hong Kong reads the CHT keys. Icon has no language suffix and is the same for all.
  EXPECT_EQ(it.Title, "\xE8\xA8\xAD\xE5\xAE\x9A");
  EXPECT_EQ(it.Icon, "100_SETTINGS");
}

// [BaseItem02] is missing on purpose: ItemCount alone sets the length, so position 1 exists with
// width 1, value 0 and no title, and position 2 still reads [BaseItem03].
TEST_F(Model, ItemCountDecidesTheItemsAndMissingSectionsGiveDefaults) {
  Loaded m(
      "[BaseSection]\nItemCount=3\n"
      "[BaseItem01]\nTitle.EN=Spacing\nParameterCount=2\nDefault=5\nGetInstruction=21\nSubGroup=64\n"
      "RuleType=ENUM\nRule.EN=5=Five\n"
      "[BaseItem03]\nTitle.EN=Third\n");
  ASSERT_EQ(m.model.GetItemLength(100), 3);
  MenuItem it;
  m.model.GetItem(100, 0, it);
  EXPECT_EQ(it.nParameterByte, 2u);
  EXPECT_EQ(it.ValueDefault, 5);
  // Until a value is set, the current one equals the default.
  EXPECT_EQ(it.ValueCurrent, 5);
  EXPECT_EQ(it.iSubGroup, 64);
  EXPECT_EQ(it.nRuleValueCount, 1u);
  m.model.GetItem(100, 1, it);
  EXPECT_EQ(it.nParameterByte, 1u);
  EXPECT_EQ(it.ValueDefault, 0);
  EXPECT_EQ(it.Title, "");
  EXPECT_EQ(it.nRuleValueCount, 0u);
  m.model.GetItem(100, 2, it);
  EXPECT_EQ(it.Title, "Third");
}

// Section numbers are padded to two digits only, so position 98 reads [BaseItem99], the very
// section that index item 99 uses, and position 99 reads [BaseItem100].
TEST_F(Model, NinetyNinthBaseItemSharesTheSectionOfIndexItem99) {
  std::string menu = "[BaseSection]\nItemCount=100\n[BaseItem99]\nTitle.EN=Maintenance\nName=M\n"
                     "[BaseItem100]\nTitle.EN=Hundredth\n";
  Loaded m(menu);
  MenuItem it;
  m.model.GetItem(100, 98, it);
  EXPECT_EQ(it.Title, "Maintenance");
  m.model.GetItem(100, 99, it);
  EXPECT_EQ(it.Title, "Hundredth");
  m.model.GetIndexItem(99, it);
  EXPECT_EQ(it.Name, "M");
}

TEST_F(Model, LongRulesAreReadWholeOnMainPagesAndCutOnGroups) {
  std::string rule;
  while (rule.size() < 3000) rule += std::to_string(rule.size()) + "=x\\r";
  // Cut to exactly 3000 characters, well above the 2047 that a group item keeps. The items have no
  // RuleType, so the entry broken off at the end is not parsed and only the raw length counts.
  rule.resize(3000);
  Loaded m("[AdvanceSection]\nItemCount=1\n[AdvanceItem01]\nRule.EN=" + rule +
            "\n[SubGroup01]\nItemCount=1\n[SubGroup01Item01]\nRule.EN=" + rule + "\n");
  MenuItem it;
  m.model.GetItem(0, 0, it);
  EXPECT_EQ(it.RuleString.size(), 3000u);
  m.model.GetItem(128, 0, it);
  EXPECT_EQ(it.RuleString.size(), 2047u);
}

// `messagePart` is a piece of the exception text that shows the menu was refused for the intended
// reason.
struct BadMenuCase {
  const char* name;
  std::string menu;
  const char* messagePart;
};

// The count must be neither negative nor absurdly large, and a series needs a non-zero step,
// readable bounds and at most 65536 values. In a series the key must touch its equals sign: "Min =
// 0" does not supply Min, although an enumeration accepts blanks there.
TEST_F(Model, MenusThatCannotBeBuiltAreRefusedWithAClearError) {
  const BadMenuCase cases[] = {
      {"negative ItemCount", "[BaseSection]\nItemCount=-1\n", "ItemCount=-1"},
      {"absurd ItemCount", "[AdvanceSection]\nItemCount=2000000000\n", "ItemCount=2000000000"},
      {"series with step 0", "[BaseSection]\nItemCount=1\n[BaseItem01]\nTitle.EN=Gap\nRuleType=SERIAL\n"
       "Rule.EN=Min=0\\rMax=3\\rStep=0\\rDisplayAdd=0\n", "Step=0"},
      {"series of billions", "[BaseSection]\nItemCount=1\n[BaseItem01]\nRuleType=SERIAL\n"
       "Rule.EN=Min=-2000000000\\rMax=2000000000\\rStep=1\\rDisplayAdd=0\n", "at most 65536"},
      {"series without Min", "[BaseSection]\nItemCount=1\n[BaseItem01]\nRuleType=SERIAL\n"
       "Rule.EN=Max=3\\rStep=1\\rDisplayAdd=0\\rTitle=x\n", "is not a valid integer"},
      {"blank before equals sign", "[BaseSection]\nItemCount=1\n[BaseItem01]\nRuleType=SERIAL\n"
       "Rule.EN=Min = 0\\rMax=3\\rStep=1\\rDisplayAdd=0\n", "is not a valid integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFile f(c.menu);
    qv::MenuModel model;
    Faults faults;
    model.SetFaultReporter(&faults);
    // Caught by hand because the message is checked too. An exception of another type leaves the
    // loop and fails the test.
    try {
      model.LoadAllFromFile(f.path());
      ADD_FAILURE() << "loaded";
    } catch (const qv::MenuError& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
  }
}

// Each series has 65536 values, from 0 to 65535, so it just passes the limit for a single one.
// Forty of them make 2,621,440, and it is this sum over the model that is refused.
TEST_F(Model, ManyLargeSeriesHitTheModelBound) {
  std::string menu = "[SubGroup02]\nItemCount=40\n";
  for (int i = 1; i <= 40; ++i)
    menu += "[SubGroup02Item" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
            "]\nRuleType=SERIAL\nRule.EN=Min=0\\rMax=65535\\rStep=1\\rDisplayAdd=0\n";
  MenuFile f(menu);
  qv::MenuModel model;
  EXPECT_THROW(model.LoadAllFromFile(f.path()), qv::MenuError);
}

TEST_F(Model, FileThatIsNotTextLoadsWithoutCrashing) {
  std::string junk;
  // 7919 is odd, so each run of 256 steps yields every byte value once, zero and control
  // characters included, and the junk is the same on each run.
  for (int i = 0; i < 70000; ++i) junk += static_cast<char>((i * 7919) % 256);
  Loaded m(junk + "\n[BaseSection]\nItemCount=1\n" + junk);
  // The junk may or may not hide the section header, so 0 and 1 are both accepted.
  EXPECT_LE(m.model.GetItemLength(100), 1);
}

TEST_F(Model, ItemLookupsByPageAndPosition) {
  Loaded m("[BaseSection]\nItemCount=2\n[BaseItem01]\nName=A\n[BaseItem02]\nName=B\n"
            "[MaintenanceSection]\nItemCount=1\n[MaintenanceItem01]\nName=M\n"
            "[SubGroup64]\nItemCount=1\n[SubGroup64Item01]\nName=Card\n");
  MenuItem it;
  // Pages 1, 100 and 101 lead to the same list of base items.
  for (int page : {1, 100, 101}) {
    m.model.GetItem(static_cast<std::uint8_t>(page), 1, it);
    EXPECT_EQ(it.Name, "B");
  }
  m.model.GetItem(99, 0, it);
  EXPECT_EQ(it.Name, "M");
  m.model.GetItem(191, 0, it);
  EXPECT_EQ(it.Name, "Card");
  EXPECT_EQ(m.model.GetItemLength(128), 0);
  EXPECT_EQ(m.model.GetItemLength(50), 0);  // names no page

  // The nearest positions outside a page of two items, one on each side.
  for (int pos : {-1, 2}) {
    try {
      m.model.GetItem(100, pos, it);
      ADD_FAILURE();
    } catch (const qv::MenuError& e) {
      EXPECT_EQ(std::string(e.what()), "GetItem error, Out of index (" + std::to_string(pos) + ")");
    }
  }
  // A number that names no page has length 0, yet asking it for an item throws.
  EXPECT_THROW(m.model.GetItem(50, 0, it), qv::MenuError);

  // Written through page 101 and read back through page 100, which shows that the pages share one
  // stored item and not copies.
  m.model.SetItem_ValueCurrent(101, 0, 42);
  m.model.SetItem_ValueCurrent(101, 7, 42);  // outside the page: ignored
  m.model.GetItem(100, 0, it);
  EXPECT_EQ(it.ValueCurrent, 42);

  // An index item without a section comes back empty instead of throwing, unlike a position
  // outside a page.
  m.model.GetIndexItem(5, it);
  EXPECT_EQ(it.Name, "");
}

TEST_F(Model, OutOfIndexInTheUsersLanguage) {
  UseLanguage chinese("zh_CN.UTF-8");
  qv::MenuModel model;
  MenuItem it;
  try {
    // Nothing was loaded, so the page is empty and position 5 lies outside it.
    model.GetItem(100, 5, it);
    ADD_FAILURE();
  } catch (const qv::MenuError& e) {
    // Only the reason and its brackets are translated, while the words before them stay English.
    // The literal is split before the 5 because a hex escape would otherwise take that digit in.
    EXPECT_EQ(std::string(e.what()), "GetItem error, \xE7\xB4\xA2\xE5\xBC\x95\xE8\xB6\x85\xE5\x87\xBA"
                                     "\xE8\x8C\x83\xE5\x9B\xB4\xEF\xBC\x88" "5\xEF\xBC\x89");
  }
}

// `rule` holds the rule type and the rule text, divided by the first '|'.
struct TitleCase {
  int parameterBytes;
  const char* rule;
  std::int32_t value;
  const char* title;
};

// With three parameter bytes the value is a set of flags, and the title lists positions, not entry
// names. Bit 23 is position 1 and each lower bit the next: 0xA00000 has bits 23 and 21, so "1, 3".
// If no entry's bit is set the title is "No"; with eight entries bit 0 belongs to none, as it
// would be position 24.
TEST_F(Model, TitleFromValue) {
  const TitleCase cases[] = {
      {1, "ENUM|0=Off\\r1=On", 1, "On"},
      {1, "ENUM|0=Off\\r1=On", 7, ""},                    // not in the rule
      {2, "ENUM|3=first\\r3=second", 3, "second"},        // the last equal value wins
      {0, "ENUM|0=Off\\r1=On", 1, ""},                    // unknown width
      {3, "ENUM|1=a\\r2=b\\r3=c\\r4=d\\r5=e\\r6=f\\r7=g\\r8=h", 0xA00000, "1, 3"},
      {3, "ENUM|1=a\\r2=b\\r3=c\\r4=d\\r5=e\\r6=f\\r7=g\\r8=h", 1, "No"},  // bit 0 outside
      {3, "ENUM|1=a\\r2=b\\r3=c\\r4=d\\r5=e\\r6=f\\r7=g\\r8=h", 0, "No"},
      {3, "ENUM|1=a\\r2=b\\r3=c", 0xE00000, "1, 2, 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    std::string rule(c.rule);
    std::string type = rule.substr(0, rule.find('|')), text = rule.substr(rule.find('|') + 1);
    Loaded m("[BaseSection]\nItemCount=1\n[BaseItem01]\nParameterCount=" + std::to_string(c.parameterBytes) +
              "\nRuleType=" + type + "\nRule.EN=" + text + "\n");
    // Starts non-empty to show that the title is overwritten even when no entry matches.
    std::string title = "stale";
    m.model.GetTitleFromValue(100, 0, title, c.value);
    EXPECT_EQ(title, c.title);
  }
}

TEST_F(Model, FlagItemWithMoreThan24ValuesNamesOnlyTheFirst24) {
  std::string rule;
  // Thirty entries, six more than a three-byte value has bits for.
  for (int i = 1; i <= 30; ++i) rule += std::to_string(i) + "=o" + std::to_string(i) + "\\r";
  Loaded m("[BaseSection]\nItemCount=1\n[BaseItem01]\nParameterCount=3\nRuleType=ENUM\nRule.EN=" + rule + "\n");
  std::string title;
  m.model.GetTitleFromValue(100, 0, title, 0xFFFFFF);
  EXPECT_EQ(title.substr(title.size() - 6), "23, 24");
  m.model.GetTitleFromValue(100, 0, title, -1);  // bits above the 24th are no positions
  EXPECT_EQ(title.substr(title.size() - 6), "23, 24");
}

// The blank or tab before the parenthesis stays in the result. "a(b)", with a single letter in
// front, comes back whole.
TEST(ShortTitle, CutBeforeTheFirstParenthesis) {
  EXPECT_EQ(qv::ShortValueTitle("Auto (12 cpi)"), "Auto ");
  EXPECT_EQ(qv::ShortValueTitle("ON"), "ON");
  EXPECT_EQ(qv::ShortValueTitle("1 line\t ( 4.23mm )"), "1 line\t ");
  EXPECT_EQ(qv::ShortValueTitle("a(b)"), "a(b)");
}

}  // namespace

namespace {

// Without a file both options stay empty. Once a file exists, a missing key gets its default, even
// if the whole section is absent, while a key that is present but empty stays empty. Section and
// key names match without case, and quotes around a value are removed.
TEST(IniOptions, DefaultsOnlyForMissingKeys) {
  struct Case {
    const char* file;  // nullptr: no file
    const char* ports;
    const char* scheme;
  };
  const Case cases[] = {
      {nullptr, "", ""},
      {"[Other]\nX=1\n", "LPT1  COM1  _USB", "Scheme\\QA-210_Settings.Dat"},
      {"[Settings]\nLocalPorts=\n", "", "Scheme\\QA-210_Settings.Dat"},
      {"[settings]\nlocalports=\"_USB LPT2\"\nDefaultScheme=my.Dat\n", "_USB LPT2", "my.Dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    qv::ProgramOptions options;
    if (c.file) {
      MenuFile f(c.file);
      options.LoadFromFile(f.path());
    } else {
      options.LoadFromFile("/nonexistent/qvsettings.ini");
    }
    EXPECT_EQ(options.SettingsLocalPorts, c.ports);
    EXPECT_EQ(options.SettingsDefaultScheme, c.scheme);
  }
}

TEST(IniOptions, SavedOptionsLoadBackAndTheFileSitsBesideTheProgram) {
  MenuFile f("; options\n");
  qv::ProgramOptions a;
  // The comma and the blank have to survive the round trip.
  a.SettingsLocalPorts = "COM2, _USB";
  a.SettingsDefaultScheme = "x.Dat";
  ASSERT_TRUE(a.SaveToFile(f.path()));
  // A fresh object, so the values compared below can only come from the file.
  qv::ProgramOptions b;
  b.LoadFromFile(f.path());
  EXPECT_EQ(b.SettingsLocalPorts, "COM2, _USB");
  EXPECT_EQ(b.SettingsDefaultScheme, "x.Dat");
  // The first place of the options file is qvsettings.ini in the program's
  // own folder, whatever the program is called.
  std::string name = qv::ProgramOptions::OptionsFilePlaces(qv::ProgramOptions::ProgramDirectory()).front();
  // Fifteen characters cover "/qvsettings.ini" with its slash, so a longer file name that merely
  // ends the same way would not pass.
  EXPECT_EQ(name.substr(name.size() - 15), "/qvsettings.ini");
}

}  // namespace
