// The sample driver menu of the QA-210 must load the same in every language:
// its page sections agree with their item counts, every item has its texts and
// rule in CN, CHT and EN with the same values, and its codes and defaults are
// usable by the printer operations.
#include "ProfileFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

const char* const kMenuPath = QV_RESOURCES_DIR "/drivers/3/QA-210_Settings.Dat";
const char* const kLanguages[] = {"CN", "CHT", "EN"};

const std::set<std::string> kPictures = {
    "00_ADVANCE",      "01_LINE_SPACING", "02_FORM_LENGTH",     "03_FORM_LOCK",
    "04_HEAD_BLANK",   "05_BACK_HEADBLANK", "06_PEELING_POS",   "07_COMPRESS",
    "08_PAGE_SKIP",    "09_PRT_SPEED",    "10_PRT_DIRECTION",   "11_LOAD_PAPER",
    "12_QUIET_MODE",   "13_AUTO_LF",      "14_COPY_MODE",       "15_HIGH_QUALITY",
    "16_EMULATION",    "17_CHAR_MODE",    "18_FONT",            "19_ENG_PITCH",
    "20_CHI_PITCH",    "21_SLASH_ZERO",   "22_INTL_CHAR",       "23_CHAR_SET",
    "24_BAUD_RATE",    "25_PARITY",       "26_DATA_BIT",        "27_STOP_BIT",
    "28_PROTOCOL",     "29_HEAD_PIN",     "30_PIN_SWITCH",      "31_PAPER_SIGN",
    "32_LEFT_SPACE",   "33_GRADIENT",     "34_BLACK_SIGN",      "35_LANGUAGE",
    "36_BLACK_SIGN_POS", "37_EJECTDIR",   "40_CUT_POS_FEED",    "41_COVER_DETECT",
    "42_FORM_WIDTH",   "43_CUTTER_SET",   "44_ERROR_BEEP",      "45_CODE_PAGE",
    "46_SELF_CHECK_FONT", "47_INVOICE_TYPE", "99_MAINTENANCE",  "100_SETTINGS",
};

// Item codes and set records that the card dialog sends by itself.
const std::set<std::string> kCardCodes = {"4B", "0A", "0F", "4D", "4E"};
const char* const kCardSetRecords[] = {"1B 1D 1E 00 0B", "1B 1D 1E 00 10", "1B 1D 1E 00 1A",
                                       "1B 1D 1E 00 1B", "1B 1D 1E 04 13"};

struct Page {
  const char* section;  // holds ItemCount
  const char* prefix;   // item sections: prefix + number, two digits at least
  int maxItems;         // what the window that shows the page can show
};
const Page kPages[] = {
    {"BaseSection", "BaseItem", 15},          {"AdvanceSection", "AdvanceItem", 15},
    {"MaintenanceSection", "MaintenanceItem", 15}, {"SubGroup01", "SubGroup01Item", 8},
    {"SubGroup02", "SubGroup02Item", 8},      {"SubGroup64", "SubGroup64Item", 8},
};

std::string ItemSection(const char* prefix, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%02d", prefix, n);
  return buf;
}

std::string ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Entries of a rule text: split at the two characters "\r". The sample keeps
// its rules free of commas and quotation marks, so that is the whole grammar.
std::vector<std::string> RuleEntries(const std::string& rule) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = rule.find("\\r", pos);
    entries.push_back(rule.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    if (at == std::string::npos) break;
    pos = at + 2;
  }
  return entries;
}

struct Rule {
  std::vector<std::int32_t> values;
  std::vector<std::string> titles;  // for ENUM; the title text for SERIAL
};

// Values of an ENUM or SERIAL rule; records a failure and returns nullopt when
// the rule cannot be read.
std::optional<Rule> ParseRule(const std::string& type, const std::string& rule) {
  Rule r;
  const auto entries = RuleEntries(rule);
  EXPECT_EQ(rule.find_first_of(",\""), std::string::npos) << rule;
  if (type == "ENUM") {
    for (const std::string& e : entries) {
      const std::size_t eq = e.find('=');
      if (eq == std::string::npos) {
        ADD_FAILURE() << "entry without '=': " << e;
        return std::nullopt;
      }
      auto v = ParseProfileInteger(TrimBlanks(std::string_view(e).substr(0, eq)));
      if (!v) {
        ADD_FAILURE() << "value is no integer: " << e;
        return std::nullopt;
      }
      r.values.push_back(*v);
      r.titles.push_back(std::string(TrimBlanks(std::string_view(e).substr(eq + 1))));
    }
    return r;
  }
  if (type == "SERIAL") {
    std::map<std::string, std::string> named;
    for (const std::string& e : entries) {
      const std::size_t eq = e.find('=');
      if (eq != std::string::npos) named.emplace(e.substr(0, eq), e.substr(eq + 1));
    }
    std::int32_t n[4];
    const char* const keys[] = {"Min", "Max", "Step", "DisplayAdd"};
    for (int k = 0; k < 4; ++k) {
      auto v = named.count(keys[k]) ? ParseProfileInteger(named[keys[k]]) : std::nullopt;
      if (!v) {
        ADD_FAILURE() << keys[k] << " missing or no integer in " << rule;
        return std::nullopt;
      }
      n[k] = *v;
    }
    if (named.count("mmMultiply")) {
      // Written with a full stop, as in the C locale.
      const std::string& mm = named["mmMultiply"];
      char* end = nullptr;
      std::strtod(mm.c_str(), &end);
      EXPECT_TRUE(end && *end == '\0' && !mm.empty()) << "mmMultiply=" << mm;
    }
    EXPECT_TRUE(n[0] <= n[1] && n[2] > 0) << rule;
    if (n[2] <= 0) return std::nullopt;
    for (std::int32_t v = std::min(n[0], n[1]); v <= std::max(n[0], n[1]); v += n[2])
      r.values.push_back(v);
    r.titles.push_back(named.count("Title") ? named["Title"] : "");
    return r;
  }
  ADD_FAILURE() << "rule type " << type;
  return std::nullopt;
}

class SampleMenu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto ini = ProfileFile::Load(kMenuPath);
    ASSERT_TRUE(ini.has_value()) << kMenuPath;
    s_Menu = new ProfileFile(std::move(*ini));
  }
  static void TearDownTestSuite() {
    delete s_Menu;
    s_Menu = nullptr;
  }
  static const ProfileFile& Menu() { return *s_Menu; }

  static ProfileFile* s_Menu;
};
ProfileFile* SampleMenu::s_Menu = nullptr;

TEST_F(SampleMenu, IsUtf8WithByteOrderMarkAndCrLf) {
  const std::string bytes = ReadBytes(kMenuPath);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF alone at " << i;
    } else if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR alone at " << i;
    }
  }
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST_F(SampleMenu, GlobalSettingsWrittenOut) {
  const struct {
    const char* key;
    const char* value;
  } rows[] = {
      {"MenuVersion", "0"},
      {"PrinterName", "QA-210"},
      {"EnterInstruction", "1B 1D 1E 05 01 1B 1D 1F"},
      {"SaveInstruction", "1B 1D 1E 05 02 1B 1D 1F"},
      {"InstructionTail", "1B 1D 1F"},
      {"GetInstructionClass", "1B 1D 1E 05 03"},
      {"ReturnPrefix", "1B 1D 1E 05 03"},
      {"AffirmReadDisable", "0"},
      {"TimeOutPage", "3500"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    auto v = Menu().Find("GlobalSettings", row.key);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, row.value);
  }
}

TEST_F(SampleMenu, PageHeadersHavePicturesAndTexts) {
  const struct {
    const char* section;
    const char* icon;
  } rows[] = {{"BaseItemME", "100_SETTINGS"}, {"BaseItem00", "00_ADVANCE"},
              {"BaseItem99", "99_MAINTENANCE"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.section);
    EXPECT_EQ(Menu().ReadString(row.section, "Icon", ""), row.icon);
    for (const char* lang : kLanguages) {
      SCOPED_TRACE(lang);
      EXPECT_NE(Menu().ReadString(row.section, std::string("Title.") + lang, ""), "");
      EXPECT_NE(Menu().ReadString(row.section, std::string("Note.") + lang, ""), "");
    }
  }
}

TEST_F(SampleMenu, ItemCountsMatchTheSections) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.section);
    const int count = Menu().ReadInteger(page.section, "ItemCount", -1);
    EXPECT_GE(count, 2);
    EXPECT_LE(count, page.maxItems);
    for (int n = 1; n <= count; ++n)
      EXPECT_TRUE(Menu().SectionExists(ItemSection(page.prefix, n))) << ItemSection(page.prefix, n);
    // No item section beyond the count (it would never be loaded); BaseItem99
    // is the maintenance page's header, not an item.
    for (int n = count + 1; n <= 98; ++n)
      EXPECT_FALSE(Menu().SectionExists(ItemSection(page.prefix, n))) << ItemSection(page.prefix, n);
  }
}

TEST_F(SampleMenu, EveryItemIsCompleteInEveryLanguage) {
  std::set<std::string> getCodes, setInstructions;
  std::set<int> subGroupsUsed;
  for (const Page& page : kPages) {
    const int count = Menu().ReadInteger(page.section, "ItemCount", 0);
    for (int n = 1; n <= count; ++n) {
      const std::string section = ItemSection(page.prefix, n);
      SCOPED_TRACE(section);
      auto read = [&](const std::string& key) { return Menu().ReadString(section, key, ""); };

      EXPECT_TRUE(kPictures.count(read("Icon"))) << "Icon=" << read("Icon");

      const std::string code = read("GetInstruction");
      EXPECT_EQ(code.size(), 2u);
      EXPECT_EQ(code.find_first_not_of("0123456789ABCDEF"), std::string::npos) << code;
      EXPECT_FALSE(kCardCodes.count(code)) << code;
      EXPECT_TRUE(getCodes.insert(code).second) << "code used twice: " << code;

      const std::string set = read("SetInstruction");
      EXPECT_EQ(set.rfind("1B 1D 1E ", 0), 0u) << set;
      for (const char* record : kCardSetRecords) EXPECT_NE(set, record);
      EXPECT_TRUE(setInstructions.insert(set).second) << "set instruction used twice: " << set;

      const int bytes = Menu().ReadInteger(section, "ParameterCount", 1);
      EXPECT_TRUE(bytes >= 1 && bytes <= 3) << bytes;
      const std::string type = read("RuleType");

      std::optional<Rule> first;
      for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        EXPECT_NE(read(std::string("Title.") + lang), "");
        EXPECT_NE(read(std::string("Note.") + lang), "");
        const std::string rule = read(std::string("Rule.") + lang);
        ASSERT_NE(rule, "");
        auto rv = ParseRule(type, rule);
        ASSERT_TRUE(rv.has_value());
        for (const std::string& title : rv->titles) EXPECT_NE(title, "");
        if (!first) {
          first = rv;
        } else {
          EXPECT_EQ(rv->values, first->values) << "values differ between languages";
        }
      }
      const std::vector<std::int32_t>& values = first->values;
      ASSERT_GE(values.size(), 2u);
      EXPECT_EQ(std::set<std::int32_t>(values.begin(), values.end()).size(), values.size())
          << "two entries with one value";

      const std::int32_t def = Menu().ReadInteger(section, "Default", -1);
      if (bytes == 3) {
        // A set of flags: entry k is bit 23 - k; the default sets only bits
        // that have an entry.
        ASSERT_LE(values.size(), 24u);
        const std::uint32_t usable = 0xFFFFFFu & ~((1u << (24 - values.size())) - 1u);
        EXPECT_EQ(static_cast<std::uint32_t>(def) & ~usable, 0u) << def;
      } else {
        EXPECT_NE(std::find(values.begin(), values.end(), def), values.end())
            << "default " << def << " is not a value of the rule";
        for (std::int32_t v : values) {
          // A value must read back as itself: one byte is read unsigned, two
          // bytes as sign and magnitude.
          if (bytes == 1) {
            EXPECT_TRUE(v >= 0 && v <= 255) << v;
          } else {
            EXPECT_TRUE(v >= -32767 && v <= 32767) << v;
          }
        }
      }

      const int sub = Menu().ReadInteger(section, "SubGroup", 0);
      if (sub != 0) {
        EXPECT_TRUE(sub == 1 || sub == 2 || sub == 64) << sub;
        subGroupsUsed.insert(sub);
        // Entries 3 and 4 of the card group's entry item open the card dialog.
        if (sub == 64) {
          EXPECT_GE(values.size(), 5u);
        }
      }
    }
  }
  EXPECT_EQ(subGroupsUsed, (std::set<int>{1, 2, 64})) << "every sub group has an entry item";
}

// The group dialog shows the first item's note with the chosen entry's title
// in place of its one %s.
TEST_F(SampleMenu, GroupNotesTakeTheCaption) {
  for (const char* group : {"SubGroup01Item01", "SubGroup02Item01", "SubGroup64Item01"}) {
    for (const char* lang : kLanguages) {
      SCOPED_TRACE(std::string(group) + " " + lang);
      const std::string note = Menu().ReadString(group, std::string("Note.") + lang, "");
      const std::size_t at = note.find("%s");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(note.find('%', at + 1), std::string::npos);
      EXPECT_EQ(note.find('%'), at);
    }
  }
}

}  // namespace
}  // namespace qv
