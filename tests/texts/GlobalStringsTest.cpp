// The text table: language choice, the texts of the embedded resource, the
// English defaults, and the small helpers around them.
#include "EmbedText.h"
#include "GlobalStrings.h"
#include "Locale.h"
#include "ProfileFile.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

// Resource bytes as the program carries them, from a UTF-8 INI text.
std::string ResourceBytes(std::string_view utf8) { return Utf8TextToUtf16Crlf(utf8); }

// Opened in binary mode so that line ends arrive as they are stored. A file that cannot be opened
// gives an empty string, not an error, so the caller has to check for that.
std::string ReadSourceFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}


// Every field with its key stem, so that a field bound to the wrong key or a
// key missing from the resource shows up by name.
struct FieldRow {
  // A pointer to member, not to a string: the same row is applied to g_GlobalString again after
  // each load in another language.
  std::string Texts::*field;
  // The key without its language tail and without the dot between them.
  const char* stem;
};
// The member's own spelling becomes the stem, so FIELD(HintTitle) stands for the keys
// HintTitle.CN, HintTitle.CHT and HintTitle.EN. Renaming a member therefore also changes the key
// that is looked up.
#define FIELD(f) FieldRow{&Texts::f, #f}
const FieldRow kFields[] = {
    FIELD(CurrentValue),        FIELD(OutOfIndex),           FIELD(NO),
    FIELD(ReadingPrinter),      FIELD(WaitingForPrinterRW),  FIELD(PrinterNotOnline),
    FIELD(HintTitle),           FIELD(ErrorTitle),           FIELD(ReadPrinterFailRetry),
    FIELD(ReadTimeout),         FIELD(PrinterNotFound),      FIELD(SetPrinterSuccess),
    FIELD(SetPrinterTimeout),   FIELD(SetPrinterFail),       FIELD(SetPrinterCantAffirm),
    FIELD(SetPrinterFailRetry), FIELD(HaveToSelectAnItem),   FIELD(PrinterStatusError),
    FIELD(PrinterNotFoundOnPort), FIELD(CanSelectAnItem),    FIELD(CanSelectMultiItem),
    FIELD(SpecialNoteTitle),    FIELD(SpecialNote),          FIELD(OnlyForTechnical),
    FIELD(ParametersCaption),   FIELD(ParametersTitle),      FIELD(ParametersNoteTitle),
    FIELD(ParametersBtnSet),    FIELD(ParametersBtnCancel),  FIELD(ParametersBtnReturn),
    FIELD(ParametersBtnDefault), FIELD(ParametersBtnOK),     FIELD(MainCaption),
    FIELD(Group64_Name1),       FIELD(Group64_Name2),        FIELD(Group64_Name3),
    FIELD(Group64_Name4),       FIELD(Group64_Name21),       FIELD(Group64_btnDetect),
    FIELD(Group64_Info),        FIELD(PutTheCard),           FIELD(PaperLengthInvalid),
    FIELD(Inch),                FIELD(Layer),                FIELD(Auto),
    FIELD(ON_),                 FIELD(OFF),                  FIELD(StartUnknownQueue),
    FIELD(StartBadModel),       FIELD(StartNoDriverMenu),    FIELD(StartPrinterSilent),
    FIELD(StartNoMenuInReply),  FIELD(CommandLineHelp),      FIELD(ChooserCaption),
    FIELD(ChooserPrompt),       FIELD(ChooserNoPrinter),     FIELD(ChooserOpen),
    FIELD(UsbNoPermission),     FIELD(UsbPrinterBusy), FIELD(SerialNoPermission), FIELD(SerialLineBusy), FIELD(SerialLineGone), FIELD(NetworkPrinterBusy), FIELD(NetworkPrinterGone), FIELD(DeviceUriUnusable), FIELD(DeviceUriUnknownOptions), FIELD(QueueUriMustChange), FIELD(QueueUriChanged), FIELD(QueueUriNotChanged),       FIELD(StartUnknownMenuVersion),
    FIELD(RuleEnumFault),       FIELD(RuleSerialFault),
    FIELD(ProfileMenu), FIELD(ProfileSave), FIELD(ProfileCompare),
    FIELD(ProfileRestore), FIELD(ProfileNoReadBack), FIELD(ProfileFileKind),
    FIELD(ProfileAllFiles), FIELD(ProfileSaved), FIELD(ProfileNotWritten),
    FIELD(ProfileUnusable), FIELD(ProfileOtherModel), FIELD(ProfileOtherModelAgain),
    FIELD(ProfileCompareCaption), FIELD(ProfileRestoreCaption), FIELD(ProfileItem),
    FIELD(ProfilePrinterValue), FIELD(ProfileFileValue), FIELD(ProfileDiffers),
    FIELD(ProfileMatches), FIELD(ProfileMissing), FIELD(ProfileRestoreButton),
    FIELD(ProfileRestoreAsk), FIELD(ProfileConfirmed), FIELD(ProfileMismatch),
    FIELD(ProfileNotSent), FIELD(ProfileWriteFailed), FIELD(ProfileUnanswered),
    FIELD(ProfileAlreadyHeld), FIELD(ProfileRestored), FIELD(AboutLicense),
    FIELD(HelpMenu), FIELD(HelpAbout), FIELD(MainNoPrinter),
    FIELD(NoDisplay), FIELD(NoDisplayX11), FIELD(NoDisplayX11Unset), FIELD(NoDisplayWayland),
    FIELD(NoDisplayPlatform),
};
#undef FIELD
// Counts the rows of the table, so one dropped by accident stops the build. A new text needs both
// a row above and a higher number here.
static_assert(std::size(kFields) == 110);

// Must agree with the key tails in the resource. Any value other than the two Chinese ones gives
// "EN".
const char* Tail(ProgramLanguage l) { return l == kSimplifiedChinese ? "CN" : l == kTraditionalChinese ? "CHT" : "EN"; }

// The low ten bits of a Windows language id name the language and the bits above them the region.
// 0x0C04 is region 3 of language 4, Chinese. Language 4 alone does not decide: with region 0
// (0x0004) or region 31 (0x7C04) the answer is English.
TEST(LanguageFromLangID, ChineseRegionsAndEverythingElse) {
  const struct {
    std::uint16_t id;
    ProgramLanguage language;
  } rows[] = {
      {0x0404, kTraditionalChinese}, {0x0C04, kTraditionalChinese}, {0x1404, kTraditionalChinese}, {0x0804, kSimplifiedChinese},  {0x1004, kSimplifiedChinese},
      {0x0409, kEnglish},  {0x0411, kEnglish},  {0x0412, kEnglish},  {0x0004, kEnglish},  {0x7C04, kEnglish},
      {0x0000, kEnglish},  {0x0809, kEnglish},
  };
  for (const auto& row : rows) {
    // Printed in decimal: a failure for 0x0404 shows 1028.
    SCOPED_TRACE(row.id);
    EXPECT_EQ(LanguageFromLangID(row.id), row.language);
  }
}

// LoadGlobalStrings follows the session's locale all the way to the texts.
TEST(LoadGlobalStrings, LanguageFollowsTheLocale) {
  const struct {
    const char* locale;
    ProgramLanguage language;
    const char* currentValue;
  } rows[] = {
      {"zh_HK.UTF-8", kTraditionalChinese, "當前值："},
      {"zh_SG.UTF-8", kSimplifiedChinese, "当前值："},
      {"ja_JP.UTF-8", kEnglish, "Current :"},
      {"de_DE.UTF-8", kEnglish, "Current :"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.locale);
    // Has to stand before the load, since LoadGlobalStrings is given no language and takes it from
    // the session. It lives to the end of the loop body, so each row has its own locale.
    qv::test::ScopedLanguage locale(row.locale);
    LoadGlobalStrings("RESSTRING");
    EXPECT_EQ(g_GlobalString.Language, row.language);
    EXPECT_EQ(g_GlobalString.CurrentValue, row.currentValue);
  }
}

// An unknown name must not pass quietly as a table of defaults. That is the difference from
// LoadGlobalStringsFrom, which accepts a resource without any keys and fills in the English texts.
TEST(LoadGlobalStrings, MissingResourceIsAnError) {
  EXPECT_THROW(LoadGlobalStrings("NO_SUCH_RESOURCE"), std::runtime_error);
}

// Texts checked letter by letter against the table, in each language.
TEST(EmbeddedTexts, ExactTexts) {
  const struct {
    ProgramLanguage language;
    std::string Texts::*field;
    const char* text;
  } rows[] = {
      {kSimplifiedChinese, &Texts::CurrentValue, "当前值："},
      {kTraditionalChinese, &Texts::CurrentValue, "當前值："},
      {kEnglish, &Texts::CurrentValue, "Current :"},
      // Only the blanks at the ends of a whole value are dropped.
      {kEnglish, &Texts::ReadTimeout,
       "The printer value reading is overtime! \r\n Please confirm that the printer supports "
       "this function and the cables are connected correctly."},
      {kSimplifiedChinese, &Texts::ReadTimeout,
       "打印机设置值读取超时！\r\n请确认打印机支持此项功能，且打印电缆正确连接。"},
      {kEnglish, &Texts::SetPrinterCantAffirm,
       "Reading the current settings overtime, it is unable to confirm if the printer is set "
       "successfully. \r\n Please confirm that the printer supports this function and the "
       "cables are connected correctly. \r\n (Some items are likely to take effect after "
       "restarting the printer!)"},
      {kEnglish, &Texts::OutOfIndex, "Out of index (%d)"},
      {kSimplifiedChinese, &Texts::OutOfIndex, "索引超出范围（%d）"},
      {kEnglish, &Texts::PrinterNotFoundOnPort, "Program error ! No target port is found (%s)!"},
      {kTraditionalChinese, &Texts::PrinterNotFoundOnPort, "程式出現錯誤，沒找到指定的連接埠（%s）！"},
      {kEnglish, &Texts::HintTitle, "Information"},
      {kSimplifiedChinese, &Texts::Group64_btnDetect, "自动检测"},
      {kTraditionalChinese, &Texts::Group64_btnDetect, "自動檢測："},
      {kTraditionalChinese, &Texts::Group64_Name4, "複寫力度："},
      {kSimplifiedChinese, &Texts::SpecialNote,
       "以下选项的作用是通过本界面替代打印机控制面板按键实现对打印机的设置。设置的内容是配合不通过"
       "驱动程序打印的应用。（例如通过本界面设置好的打印机，用于DOS系统的打印应用。)"},
      {kEnglish, &Texts::Group64_Name21, "Custom page length:"},
      {kEnglish, &Texts::NO, "No"},
      {kTraditionalChinese, &Texts::ON_, "開"},
      {kSimplifiedChinese, &Texts::OFF, "关"},
      {kTraditionalChinese, &Texts::Layer, "聯"},
      {kSimplifiedChinese, &Texts::StartUnknownMenuVersion, "当前版本【%d】的菜单没有实现！"},
      {kTraditionalChinese, &Texts::StartUnknownMenuVersion, "當前版本【%d】的選單沒有實現！"},
      {kEnglish, &Texts::StartUnknownMenuVersion, "Menu version [%d] is not implemented!"},
      // The menu's faults read alike in every language.
      {kSimplifiedChinese, &Texts::RuleEnumFault, "while parseing Enum rule\"%s\"(%d)Exception !"},
      {kTraditionalChinese, &Texts::RuleSerialFault,
       "while parseing Serial rule\"%s\"Exception !\r\nMay be leak to write a key word"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Tail(row.language));
    SCOPED_TRACE(row.text);
    // Loaded anew for each row, so rows may stand in any order and none relies on the language of
    // the row before.
    LoadGlobalStringsFrom(row.language, FindEmbeddedResource("RESSTRING"));
    EXPECT_EQ(g_GlobalString.Language, row.language);
    EXPECT_EQ(g_GlobalString.*row.field, row.text);
  }
}

// Every field of every language comes from its own key of the resource: none
// falls back to the English default because of a misspelt or missing key.
TEST(EmbeddedTexts, EveryFieldHasItsKeyInEveryLanguage) {
  const std::string_view bytes = FindEmbeddedResource("RESSTRING");
  // A second reading of the same bytes, apart from the loader's. It tells which text belongs to
  // which key, so that a field bound to a neighbouring key is noticed.
  const ProfileFile ini = ProfileFile::FromBytes(bytes);
  for (ProgramLanguage language : {kSimplifiedChinese, kTraditionalChinese, kEnglish}) {
    LoadGlobalStringsFrom(language, bytes);
    for (const FieldRow& row : kFields) {
      const std::string key = std::string(row.stem) + "." + Tail(language);
      SCOPED_TRACE(key);
      // Find keeps a missing key apart from an empty value, which a read with a default text could
      // not do.
      const auto value = ini.Find("Infos", key);
      // Ends the whole test at the first missing key, because the value is dereferenced below; the
      // trace names the key.
      ASSERT_TRUE(value.has_value());
      // An empty value would win over the English default and leave the user with a blank text.
      EXPECT_FALSE(value->empty());
      std::string expected;
      // The file object returns the value with its line breaks still escaped, while the loaded
      // field has them converted, so the same step is needed before comparing.
      UnescapeLineBreaks(*value, expected);
      EXPECT_EQ(g_GlobalString.*row.field, expected);
      // Looks for the four characters backslash, r, backslash, n. The comparison above uses
      // UnescapeLineBreaks on its own side and would not notice if that function left some behind.
      EXPECT_EQ((g_GlobalString.*row.field).find("\\r\\n"), std::string::npos);
    }
  }
}

// A resource that lacks most keys: every missing text takes the English
// default, in every language; present keys, even empty ones, win.
TEST(LoadGlobalStringsFrom, MissingKeysTakeTheEnglishDefaults) {
  // Nearly every line tries one rule of the lookup: a foreign section, a comment, a repeated key,
  // another case, an empty value, blanks around a value, a key for English alone, and an escaped
  // line break.
  const std::string fixture = ResourceBytes(
      "[Other]\n"
      "NO.CN = not this section\n"
      "[Infos]\n"
      "; OFF.CN = comment\n"
      "CurrentValue.CN = 当前值：\n"
      "currentvalue.cn = second line with the same key\n"
      "hinttitle.CN =\n"
      "Inch.CN =   英寸   \n"
      "Group64_Name21.EN = Custom page length:\n"
      "ReadTimeout.CN = a\\r\\nb\n");
  LoadGlobalStringsFrom(kSimplifiedChinese, fixture);
  // A reference to the global, not a copy: after the second load below, it would show the English
  // texts.
  const Texts& t = g_GlobalString;
  EXPECT_EQ(t.Language, kSimplifiedChinese);
  EXPECT_EQ(t.CurrentValue, "当前值：");  // the first line wins, case ignored
  EXPECT_EQ(t.HintTitle, "");            // present but empty: no default
  EXPECT_EQ(t.Inch, "英寸");
  EXPECT_EQ(t.ReadTimeout, "a\r\nb");
  EXPECT_EQ(t.NO, "NO");     // only [Infos] counts
  EXPECT_EQ(t.OFF, "OFF");   // a comment line is no key
  EXPECT_EQ(t.Group64_Name21, "");  // only English has it; its default is empty
  // The built-in default is not the resource's English text, which reads "Out of index (%d)". The
  // difference shows that the text came from the defaults.
  EXPECT_EQ(t.OutOfIndex, "Out Of Index (%d)");
  EXPECT_EQ(t.ErrorTitle, "Error");
  // Defaults are unescaped like resource values.
  EXPECT_EQ(t.PrinterNotFound,
            "Don't find out a printer! \r\nPlease ensure to print cable correct connectivity "
            "and printer have already been placed in an allied machine status.");
  // This default has no placeholder, unlike the resource's text with its %s, so FormatText returns
  // it unchanged and the port is not shown.
  EXPECT_EQ(t.PrinterNotFoundOnPort,
            "Error found, didn't find out an appointed printer!Please the port of selecting the "
            "exactitude!");
  EXPECT_EQ(t.ON_, "ON");

  // The same fixture in English: Group64_Name21 now finds its .EN key, while CurrentValue, present
  // only as .CN, goes to its default. The Chinese text of the first load must not remain.
  LoadGlobalStringsFrom(kEnglish, fixture);
  EXPECT_EQ(g_GlobalString.Group64_Name21, "Custom page length:");
  EXPECT_EQ(g_GlobalString.CurrentValue, "Current :");
}

// ResourceBytes("") is not zero bytes but the byte-order mark alone. The language stays the one
// asked for, even though all texts checked here are English defaults.
TEST(LoadGlobalStringsFrom, EmptyResourceGivesAllDefaults) {
  LoadGlobalStringsFrom(kTraditionalChinese, ResourceBytes(""));
  EXPECT_EQ(g_GlobalString.Language, kTraditionalChinese);
  EXPECT_EQ(g_GlobalString.HintTitle, "Hint");
  EXPECT_EQ(g_GlobalString.Group64_Name21, "");
  EXPECT_EQ(g_GlobalString.Group64_btnDetect, "Detect:");
  // Both have the same default wording, so the two are compared with each other instead of with a
  // literal.
  EXPECT_EQ(g_GlobalString.SetPrinterTimeout, g_GlobalString.SetPrinterFail);
  EXPECT_EQ(g_GlobalString.SpecialNote,
            "function of following picking is the setup that acts for the printer control panel "
            "key realization through this interface to the printer.");
}

// AddLangStrTail takes the language from g_GlobalString, so the test sets that field directly.
// Until it is put back, the field and the loaded texts may disagree.
TEST(AddLangStrTail, AppendsTheTailOfTheCurrentLanguage) {
  const ProgramLanguage saved = g_GlobalString.Language;
  const struct {
    ProgramLanguage language;
    const char* stem;
    const char* text;
  } rows[] = {
      {kSimplifiedChinese, ".", ".CN"},         {kTraditionalChinese, ".", ".CHT"}, {kEnglish, ".", ".EN"},
      {kTraditionalChinese, "Title.", "Title.CHT"}, {kEnglish, "", "EN"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    g_GlobalString.Language = row.language;
    // The old contents must vanish: the result is the stem plus the tail, not an addition to what
    // the string held. The dot belongs to the stem, so "Title." gives "Title.CHT" and an empty
    // stem gives a bare "EN".
    std::string text = "previous contents";
    AddLangStrTail(row.stem, text);
    EXPECT_EQ(text, row.text);
  }
  // Reached even after a failed row, because EXPECT_EQ does not leave the test.
  g_GlobalString.Language = saved;
}

// In the table "\\r\\n" is four characters and "\r\n" two. With two backslashes in front, the
// first is copied and the match starts at the second, leaving one backslash before the line break.
// In "\\r\\r\\n" the first pair is kept as text, since no "\\n" follows it directly.
TEST(UnescapeLineBreaks, OnlyTheFourCharacterSequence) {
  const struct {
    const char* text;
    const char* result;
  } rows[] = {
      {"", ""},
      {"no breaks", "no breaks"},
      {"a\\r\\nb", "a\r\nb"},
      {"\\r\\n", "\r\n"},
      {"\\r\\n\\r\\n", "\r\n\r\n"},
      {"x \\r\\n y", "x \r\n y"},
      {"\\r alone", "\\r alone"},
      {"\\n alone", "\\n alone"},
      {"\\n\\r", "\\n\\r"},
      {"\\\\r\\n", "\\\r\n"},
      {"\\r\\r\\n", "\\r\r\n"},
      {"end \\r\\", "end \\r\\"},
      {"real\r\nbreak", "real\r\nbreak"},
      {"当前\\r\\n值", "当前\r\n值"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::string result = "old";
    UnescapeLineBreaks(row.text, result);
    EXPECT_EQ(result, row.result);
  }
}

// Input and output are one string here, so the function may not clear or overwrite the output
// while it still has text to read. The 19 characters shrink to 15.
TEST(UnescapeLineBreaks, ResultMayBeTheTextItself) {
  std::string s = "one\\r\\ntwo\\r\\nthree";
  UnescapeLineBreaks(s, s);
  EXPECT_EQ(s, "one\r\ntwo\r\nthree");
}

// The first %d or %s is filled whatever the type of the value, so a number may fill %s. A percent
// sign followed by anything else, or by nothing, is plain text.
TEST(FormatText, ReplacesTheFirstPlaceholder) {
  EXPECT_EQ(FormatText("Out of index (%d)", 5), "Out of index (5)");
  EXPECT_EQ(FormatText("索引超出范围（%d）", -1), "索引超出范围（-1）");
  // 2 to the power of 32: cut to 32 bits it would print as 0.
  EXPECT_EQ(FormatText("(%d)", 4294967296LL), "(4294967296)");
  EXPECT_EQ(FormatText("port (%s)!", "USB001"), "port (USB001)!");
  EXPECT_EQ(FormatText("%d and %d", 1), "1 and %d");
  EXPECT_EQ(FormatText("%s then %d", "a"), "a then %d");
  EXPECT_EQ(FormatText("%s then %d", 7), "7 then %d");
  EXPECT_EQ(FormatText("no placeholder", 3), "no placeholder");
  EXPECT_EQ(FormatText("50% done %d", 3), "50% done 3");
  EXPECT_EQ(FormatText("%s", ""), "");
  EXPECT_EQ(FormatText("trailing %", "x"), "trailing %");
}

// Placeholders in order, each filled once: what a value holds is never
// taken for a placeholder.
TEST(FormatTextInOrder, FillsEachPlaceholderOnceInItsOrder) {
  // Repeated calls of FormatText would fail the second row. After the first value the text is
  // rule"100%d %s"(%d)!, and the "2" would then land in the %d that came with the value. Too few
  // values leave the later placeholders standing; surplus values are ignored.
  const struct {
    const char* text;
    std::vector<std::string_view> values;
    const char* result;
  } cases[] = {
      {"rule\"%s\"(%d)!", {"Pitch", "2"}, "rule\"Pitch\"(2)!"},
      {"rule\"%s\"(%d)!", {"100%d %s", "2"}, "rule\"100%d %s\"(2)!"},
      {"%d-%d", {"1"}, "1-%d"},
      {"%s", {"a", "b"}, "a"},
      {"none", {"a"}, "none"},
      {"%s%s", {"", "x"}, "x"},
      {"50% %d", {"3"}, "50% 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string result;
    // The values go in as a braced list, whose length is fixed in the source, so each count needs
    // its own call. Rows must have one or two values: the default case reads exactly two.
    switch (c.values.size()) {
      case 1: result = FormatTextInOrder(c.text, {c.values[0]}); break;
      default: result = FormatTextInOrder(c.text, {c.values[0], c.values[1]}); break;
    }
    EXPECT_EQ(result, c.result);
  }
}

// The resource is carried exactly as the Windows program carries it.
TEST(EmbeddedResource, ResstringIsUtf16LeWithBomAndCrLf) {
  const std::string_view bytes = FindEmbeddedResource("RESSTRING");
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
  // The loop reads bytes in pairs, and an odd size would take it past the end.
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::size_t lineEnds = 0;
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    // Whole units are compared, not bytes: U+4E0A is stored as 0A 4E, and its first byte alone
    // would look like a line feed. The casts keep bytes from 0x80 up from turning negative.
    const unsigned unit = static_cast<unsigned char>(bytes[i]) |
                          (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit == '\n') {
      ++lineEnds;
      // A line feed as the very first unit would have only the byte-order mark before it, not a
      // CR.
      ASSERT_GE(i, 4u);
      EXPECT_EQ(bytes[i - 2], '\r') << "LF without CR at byte " << i;
      EXPECT_EQ(bytes[i - 1], '\0');
    } else if (unit == '\r') {
      // Makes sure that a whole unit follows before it is read. Together with the check on LF,
      // this leaves no line end other than the pair CR LF.
      ASSERT_LT(i + 3, bytes.size());
      EXPECT_EQ(bytes[i + 2], '\n') << "CR without LF at byte " << i;
    }
  }
  // Without line ends the loop would pass having checked nothing.
  EXPECT_GT(lineEnds, 141u);
  // Decoded, it is the editable source with CR LF line ends.
  std::string source = ReadSourceFile(QV_RESOURCES_DIR "/RESSTRING.txt");
  // ReadSourceFile reports an unreadable file as empty text; stopping here names the cause instead
  // of showing a long mismatch below.
  ASSERT_FALSE(source.empty());
  std::string expected;
  for (char c : source) {
    // Expects the source to have bare LF line ends. A CR already there would be doubled and the
    // comparison would fail.
    if (c == '\n') expected += '\r';
    expected += c;
  }
  // The mark is cut off first, as the expected text has none. An embedded copy that is older than
  // the text file fails here.
  EXPECT_EQ(Utf16LeToUtf8(bytes.substr(2)), expected);
}

TEST(FindEmbeddedResource, NamesIgnoreCase) {
  const std::string_view a = FindEmbeddedResource("RESSTRING");
  EXPECT_FALSE(a.empty());
  // Equal addresses, not just equal text: both spellings lead to the same stored bytes.
  EXPECT_EQ(FindEmbeddedResource("resstring").data(), a.data());
  EXPECT_EQ(FindEmbeddedResource("ResString").size(), a.size());
  // One letter less and one more: neither a part of a name nor a longer name may match. An unknown
  // name gives an empty view and no exception.
  EXPECT_TRUE(FindEmbeddedResource("RESSTRIN").empty());
  EXPECT_TRUE(FindEmbeddedResource("RESSTRING2").empty());
  EXPECT_TRUE(FindEmbeddedResource("").empty());
}

}  // namespace
}  // namespace qv
