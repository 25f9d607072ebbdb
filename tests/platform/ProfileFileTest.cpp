/*
 * Pins down the rules by which profile (INI) files are read and rewritten. The reading tests
 * mostly parse bytes held in memory and look up strings, integers and booleans, with tables for
 * the many small rules; the encoding tests switch the language first, because bytes without a byte
 * order mark are decoded by the locale's code page. The writing tests work on a real file in a
 * temporary directory and mostly compare its whole contents byte for byte, so that a change to a
 * line that should have stayed is noticed too.
 */
#include "base/FileUtil.h"
#include "Locale.h"
#include "ProfileFile.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using qv::ProfileFile;

namespace {

// One lookup in a small profile. The name also becomes part of the test's name, so it must stay
// unique once its punctuation has turned into underscores.
struct LookupCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  std::optional<std::string> expected;  // nullopt: the default "DEF"
};

// Sections of the same name are searched as one, in file order: in the row with a repeated
// section, S has no K before [T], so the search goes on in [s] and finds "later", while K=t under
// [T] is passed over.
const LookupCase kLookups[] = {
    {"section and key without regard to case", "[Global]\nMenuVersion=1\n", "GLOBAL", "menuversion", "1"},
    {"blanks around the value dropped", "[S]\nK =  a b \t\n", "S", "K", "a b"},
    {"blanks around section name", "  [ S ]  \nK=v\n", "S", "K", "v"},
    {"first matching line wins", "[S]\nK=first\nk=second\n", "S", "K", "first"},
    {"first line across repeated sections", "[S]\nA=1\n[T]\nK=t\n[s]\nK=later\nA=2\n", "S", "K", "later"},
    {"repeated section keeps the earlier key", "[S]\nA=1\n[s]\nA=2\n", "S", "A", "1"},
    {"double quotes dropped", "[S]\nK=\"quoted value\"\n", "S", "K", "quoted value"},
    {"single quotes dropped", "[S]\nK='v'\n", "S", "K", "v"},
    {"unmatched quotes kept", "[S]\nK=\"v'\n", "S", "K", "\"v'"},
    {"a lone quote kept", "[S]\nK=\"\n", "S", "K", "\""},
    {"only one pair dropped", "[S]\nK=\"\"v\"\"\n", "S", "K", "\"v\""},
    {"empty value is empty, not the default", "[S]\nK=\n", "S", "K", ""},
    {"missing key takes the default", "[S]\nK=1\n", "S", "Other", std::nullopt},
    {"missing section takes the default", "[S]\nK=1\n", "T", "K", std::nullopt},
    {"key in another section does not count", "[S]\n[T]\nK=1\n", "S", "K", std::nullopt},
    {"lines before any section belong to none", "K=1\n[S]\n", "S", "K", std::nullopt},
    {"comment line is only a key nobody asks for", "[S]\n;K=1\nK=2\n", "S", "K", "2"},
    {"CR LF line ends", "[S]\r\nK=v\r\nL=w\r\n", "S", "L", "w"},
    {"CR alone ends a line", "[G]\rA=1\r[S]\rK=v\rL=w\r", "S", "L", "w"},
    {"CR alone in a CR LF file", "[S]\r\nA=1\rB=2\r\n", "S", "B", "2"},
    {"CR alone ends the value before it", "[S]\r\nA=1\rB=2\r\n", "S", "A", "1"},
    {"CR alone before a section", "[T]\nK=t\r[S]\nK=s\n", "S", "K", "s"},
    {"value keeps later equals signs", "[S]\nRule=0=Off\\r1=On\n", "S", "Rule", "0=Off\\r1=On"},
    {"line without equals sign is ignored", "[S]\nK\nK=v\n", "S", "K", "v"},
};

class ProfileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProfileLookup, FollowsTheProfileRules) {
  const LookupCase& c = GetParam();
  auto ini = ProfileFile::FromBytes(c.file);
  // "DEF" is handed in as the default, which keeps a key that is present but empty (result "")
  // apart from a missing one.
  EXPECT_EQ(ini.ReadString(c.section, c.key, "DEF"), c.expected.value_or("DEF"));
}

INSTANTIATE_TEST_SUITE_P(Rules, ProfileLookup, ::testing::ValuesIn(kLookups),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so blanks, commas and the like are replaced.
                           std::string n;
                           // The cast matters: isalnum is undefined for a negative char.
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(ProfileFile, ValueIsCutAtTheBuffer) {
  std::string longValue(5000, 'x');
  auto ini = ProfileFile::FromBytes("[S]\nK=" + longValue + "\n");
  // Without a fourth argument the limit is 2047 characters, so 5000 are cut to that; the next line
  // raises the limit to 4095.
  EXPECT_EQ(ini.ReadString("S", "K", "").size(), 2047u);
  EXPECT_EQ(ini.ReadString("S", "K", "", 4095).size(), 4095u);
  // Characters, not bytes: a Chinese value is cut after 2047 characters.
  std::string chinese;
  for (int i = 0; i < 3000; ++i) chinese += "\xE4\xB8\xAD";
  // The byte order mark makes the bytes count as UTF-8; without it they would be decoded by the
  // locale's code page and the character count would differ.
  auto wide = ProfileFile::FromBytes("\xEF\xBB\xBF[S]\nK=" + chinese + "\n");
  // Three bytes a character: 2047 characters are 6141 bytes of the 9000 written.
  EXPECT_EQ(wide.ReadString("S", "K", "").size(), 2047u * 3);
}

struct IntCase {
  const char* text;
  std::int32_t expected;  // default is -77
};

// Hex digits are taken as a 32-bit pattern, so $FFFFFFFF is -1, but $1FFFFFFFF needs 33 bits and
// is refused. Decimal must fit the signed range: 2147483648 is one too many and gives the default.
// A sign may stand before the hex prefix, and anything left over after the digits makes the whole
// value unreadable.
const IntCase kIntegers[] = {
    {"12", 12},           {"-3", -3},           {"+5", 5},
    {"$1F", 31},          {"0x1f", 31},         {"x1F", 31},
    {"X1f", 31},          {"0X10", 16},         {"0x0DAC", 3500},
    {"$FFFFFFFF", -1},    {"-$10", -16},        {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", -77},  {"abc", -77},         {"12abc", -77},
    {"", -77},            {"0x", -77},          {"$", -77},
    {"1 2", -77},         {"$1FFFFFFFF", -77},  {"1.5", -77},
};

TEST(ProfileFile, IntegersDecimalOrHexWithTheDefaultWhenUnreadable) {
  for (const IntCase& c : kIntegers) {
    SCOPED_TRACE(c.text);
    auto ini = ProfileFile::FromBytes(std::string("[S]\nK=") + c.text + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", -77), c.expected);
  }
  auto ini = ProfileFile::FromBytes("[S]\nA=2\nB=0\nC=x\n");
  // Any readable number other than 0 should count as true, here 2. The defaults are chosen against
  // the stored value for A and B, so a reader that merely returned its default would fail; C is no
  // number and does take its default.
  EXPECT_TRUE(ini.ReadBool("S", "A", false));
  EXPECT_FALSE(ini.ReadBool("S", "B", true));
  EXPECT_TRUE(ini.ReadBool("S", "C", true));
  EXPECT_FALSE(ini.ReadBool("S", "Missing", false));
}

class ProfileEncoding : public ::testing::Test {
 protected:
  // emplace destroys the previous ScopedLanguage before it builds the next, so in a test that
  // switches several times the caller's locale is restored between two languages instead of being
  // saved over.
  void SetLocale(const char* lang) { m_language.emplace(lang); }

 private:
  std::optional<qv::test::ScopedLanguage> m_language;
};

TEST_F(ProfileEncoding, Utf16LeWithByteOrderMark) {
  // This locale's code page is 1252, which has no such character, so the right result shows that
  // the byte order mark decides and not the locale.
  SetLocale("en_US.UTF-8");
  std::string text = "[Infos]\r\nNO.CN = \xE6\x97\xA0\r\n";
  auto ini = ProfileFile::FromBytes("\xFF\xFE" + qv::Utf8ToUtf16Le(text));
  EXPECT_EQ(ini.ReadString("Infos", "NO.CN", ""), "\xE6\x97\xA0");
}

TEST_F(ProfileEncoding, Utf8WithByteOrderMark) {
  SetLocale("en_US.UTF-8");
  auto ini = ProfileFile::FromBytes("\xEF\xBB\xBF[S]\nK=\xE6\x97\xA0\n");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "\xE6\x97\xA0");
  // Broken UTF-8 never leaks out as broken text.
  auto bad = ProfileFile::FromBytes("\xEF\xBB\xBF[S]\nK=a\xFF" "b\n");
  // The literal is split because a 'b' straight after \xBD would be read as another hex digit.
  EXPECT_EQ(bad.ReadString("S", "K", ""), "a\xEF\xBF\xBD" "b");
}

// The code page is looked up when the bytes are parsed, so each SetLocale has to come before its
// FromBytes.
TEST_F(ProfileEncoding, AnsiCodePageFollowsTheLocale) {
  SetLocale("en_US.UTF-8");  // code page 1252
  EXPECT_EQ(ProfileFile::FromBytes("[S]\nK=caf\xE9\n").ReadString("S", "K", ""), "caf\xC3\xA9");
  SetLocale("zh_CN.UTF-8");  // code page 936: D6 D0 is U+4E2D
  EXPECT_EQ(ProfileFile::FromBytes("[S]\nK=\xD6\xD0\n").ReadString("S", "K", ""), "\xE4\xB8\xAD");
  SetLocale("zh_TW.UTF-8");  // code page 950: A4 A4 is U+4E2D
  EXPECT_EQ(ProfileFile::FromBytes("[S]\nK=\xA4\xA4\n").ReadString("S", "K", ""), "\xE4\xB8\xAD");
}

// Gives each test its own directory and the path of a profile in it. The file does not exist until
// Put or a write creates it, so a test that skips Put starts from a missing file.
class ProfileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    temp.emplace("qv-profile");
    dir = temp->Path();
    path = (dir / "printer.ini").string();
  }
  void TearDown() override { temp.reset(); }
  // The temporary stream is closed at the end of the statement, so the data is in the file before
  // the next call reads it. Binary mode keeps the line ends as given.
  void Put(const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
  // The marker text makes a file that cannot be read fail the comparison instead of passing for an
  // empty one.
  std::string Get() { return qv::ReadWholeFile(path).value_or("<missing>"); }
  std::optional<qv::test::TempDir> temp;
  fs::path dir;
  std::string path;
};

TEST_F(ProfileWriter, ChangesOneKeyAndKeepsEveryOtherLine) {
  Put("; printer state\r\n[ReadPrinter]\r\n  count = 4 \r\nLast=0\r\n\r\n[Other]\r\nCount=9\r\n");
  ASSERT_TRUE(qv::WriteProfileString(path, "readprinter", "Count", "5"));
  // The changed line is written anew with the caller's spelling and without blanks, "  count = 4 "
  // becoming "count=5"; the section header keeps its own spelling, and Count under [Other] is not
  // touched.
  EXPECT_EQ(Get(), "; printer state\r\n[ReadPrinter]\r\ncount=5\r\nLast=0\r\n\r\n[Other]\r\nCount=9\r\n");
}

TEST_F(ProfileWriter, AddsKeyToSectionOrSectionToFile) {
  Put("[ReadPrinter]\nCount=1\n\n[PrinterInfo]\nX=1\n");
  ASSERT_TRUE(qv::WriteProfileString(path, "ReadPrinter", "Last", "-1"));
  ASSERT_TRUE(qv::WriteProfileString(path, "New", "K", "v"));
  // The new key goes after the section's last key, ahead of the blank line that separates the
  // sections; a new section goes to the end of the file. Both take over the file's LF line ends.
  EXPECT_EQ(Get(), "[ReadPrinter]\nCount=1\nLast=-1\n\n[PrinterInfo]\nX=1\n[New]\nK=v\n");
  auto ini = ProfileFile::Load(path);
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->ReadInteger("ReadPrinter", "Last", 0), -1);
}

TEST_F(ProfileWriter, CreatesAMissingFileAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(qv::WriteProfileString(path, "ReadPrinter", "Count", "1"));
  ASSERT_TRUE(qv::WriteProfileString(path, "ReadPrinter", "Last", "-1"));
  // A file created from nothing gets CR LF, as there are no line ends to follow.
  EXPECT_EQ(Get(), "[ReadPrinter]\r\nCount=1\r\nLast=-1\r\n");
  // One entry means the profile alone: a plain write leaves no lock file either, unlike
  // UpdateProfileFile.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ProfileWriter, SeveralKeysInOneReplacement) {
  Put("[ReadPrinter]\nLast=0\n[X]\n");
  ASSERT_TRUE(qv::WriteProfileStrings(path, "ReadPrinter", {{"Count", "7"}, {"Last", "-1"}}));
  // Last exists and is changed in place, Count is added behind it, so the order of the list does
  // not move existing lines. In the new file below, the list's order becomes the order of the
  // lines.
  EXPECT_EQ(Get(), "[ReadPrinter]\nLast=-1\nCount=7\n[X]\n");
  fs::remove(path);
  ASSERT_TRUE(qv::WriteProfileStrings(path, "ReadPrinter", {{"Count", "1"}, {"Last", "-1"}}));
  EXPECT_EQ(Get(), "[ReadPrinter]\r\nCount=1\r\nLast=-1\r\n");
}

TEST_F(ProfileWriter, KeepsUtf16Encoding) {
  Put("\xFF\xFE" + qv::Utf8ToUtf16Le("[PrinterInfo]\r\nPrinterName=old\r\n"));
  ASSERT_TRUE(qv::WriteProfileString(path, "PrinterInfo", "PrinterName", "QA-210 \xE4\xB8\xAD"));
  EXPECT_EQ(Get(), "\xFF\xFE" + qv::Utf8ToUtf16Le("[PrinterInfo]\r\nPrinterName=QA-210 \xE4\xB8\xAD\r\n"));
}

TEST_F(ProfileWriter, RefusesASymbolicLinkAndKeepsItsTarget) {
  std::string target = (dir / "target").string();
  std::ofstream(target) << "[S]\nK=1\n";
  fs::create_symlink(target, path);
  // The write fails as a whole: it neither follows the link nor reports success, and the target
  // keeps its old value.
  EXPECT_FALSE(qv::WriteProfileString(path, "S", "K", "2"));
  EXPECT_EQ(qv::ReadWholeFile(target).value(), "[S]\nK=1\n");
}

// What a printer or a menu sends can hold line ends; written, it must not
// start a line (or a section) of its own.
TEST_F(ProfileWriter, ControlCharactersStayOnTheirLine) {
  Put("[PrinterInfo]\r\nPrinterName=old\r\n[ReadPrinter]\r\nCount=1\r\n");
  // The literals are split after \x01 and \x7F because the letters that follow are hex digits too.
  ASSERT_TRUE(qv::WriteProfileStrings(path, "PrinterInfo",
                                      {{"PrinterName", "QA\r\n[ReadPrinter]\r\nCount=999"},
                                       {"Key\nCount", "a\x01" "b\tc\x7F" "d\re"}}));
  // Each control character becomes one blank, so CR LF leaves two; the tab is kept. The line end
  // inside the key name is replaced in the same way.
  EXPECT_EQ(Get(),
            "[PrinterInfo]\r\nPrinterName=QA  [ReadPrinter]  Count=999\r\nKey Count=a b\tc d e\r\n"
            "[ReadPrinter]\r\nCount=1\r\n");
  ASSERT_TRUE(qv::WriteProfileString(path, "New\r\n[ReadPrinter]", "K", "v"));
  auto ini = ProfileFile::Load(path);
  ASSERT_TRUE(ini);
  // Still the real section's 1: neither the 999 in the printer name nor the section name has
  // opened a second [ReadPrinter].
  EXPECT_EQ(ini->ReadInteger("ReadPrinter", "Count", 0), 1);
  // The last name comes back whole, inner brackets included, as one section.
  EXPECT_EQ(ini->SectionNames(), (std::vector<std::string>{"PrinterInfo", "ReadPrinter", "New  [ReadPrinter]"}));
}

TEST_F(ProfileWriter, KeepsCrOnlyLineEnds) {
  Put("[ReadPrinter]\rCount=1\r");
  ASSERT_TRUE(qv::WriteProfileString(path, "ReadPrinter", "Last", "0"));
  ASSERT_TRUE(qv::WriteProfileString(path, "Other", "K", "v"));
  // Added lines and a new section's header follow the file's bare CR as well.
  EXPECT_EQ(Get(), "[ReadPrinter]\rCount=1\rLast=0\r[Other]\rK=v\r");
}

TEST_F(ProfileWriter, ValueWithQuotesAndBlanksReadsBack) {
  ASSERT_TRUE(qv::WriteProfileString(path, "S", "K", "a b"));
  EXPECT_EQ(ProfileFile::Load(path)->ReadString("S", "K", ""), "a b");
}

}  // namespace

namespace {

// Files are read only when they are regular and not too large: a FIFO in
// the place of a profile must not hold the program.
TEST_F(ProfileWriter, ReadWholeFileReadsOnlyRegularFilesOfBoundedSize) {
  const std::string fifo = (dir / "fifo").string();
  // Checked first, because a missing path would also give no contents and the expectations below
  // would pass without testing a FIFO.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the test
  // here.
  EXPECT_FALSE(qv::ReadWholeFile(fifo));
  EXPECT_FALSE(ProfileFile::Load(fifo));
  Put(std::string(100, 'x'));
  // The limit is inclusive: 100 bytes are refused at 99 and read in full at 100.
  EXPECT_FALSE(qv::ReadWholeFile(path, 99));
  EXPECT_EQ(qv::ReadWholeFile(path, 100).value_or("").size(), 100u);
  EXPECT_FALSE(qv::ReadWholeFile(dir.string()));
}

}  // namespace
