// The printer operations against a scripted printer: the command bytes they
// send and what they make of every reply layout, whole or damaged.
#include "FakePortLibrary.h"
#include "FakeSpooler.h"
#include "FileUtil.h"
#include "MenuImage.h"
#include "Messages.h"
#include "ProfileFile.h"
#include "SchemeTestUtil.h"
#include "SetCommand.h"
#include "TempDir.h"

#include <optional>
#include <zlib.h>

using namespace qvtest;
using qv::test::FakePortLibrary;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// Runs the operations of a menu model against a fake port library and a fake spooler, checking
// both the bytes sent and what is made of the answer. A test loads a model from menu text, queues
// answers with Reply, calls an operation and then looks at the recorded writes and reads, the
// model's values or the files left behind. The operations also depend on qv globals, so the
// Operations fixture sets these up before a test and resets them after it. Download adds answers
// for fetching a menu from the printer; the SetCommand tests need no fixture because they just
// compose command text.
Bytes Hex(const std::string& text) { return qv::HexStrToBytes(text); }

// One item for each value width of 1, 2 and 3 bytes. The defaults 1, 2, 3 differ from the values
// that replies carry, so a model that a failed read left alone shows up as {1, 2, 3}.
const char* kThreeItems =
    "[BaseSection]\nItemCount=3\n"
    "[BaseItem01]\nGetInstruction=21\nParameterCount=1\nDefault=1\nRuleType=ENUM\nRule.EN=1=One\\r5=Auto (12 cpi)\n"
    "[BaseItem02]\nGetInstruction=22\nParameterCount=2\nDefault=2\nRuleType=SERIAL\nRule.EN=Min=-9\\rMax=9\\rStep=1\\rDisplayAdd=0\n"
    "[BaseItem03]\nGetInstruction=23\nParameterCount=3\nDefault=3\nRuleType=ENUM\nRule.EN=1=a\\r2=b\n";

class Operations : public ::testing::Test {
 public:
  // The language comes first and the shared state is reset before the globals below are set, as a
  // reset after them would undo the paths. The queue and the listed printer share the port USB001,
  // which is how a queue name leads to a device.
  void SetUp() override {
    m_Language.emplace("en_US.UTF-8");
    qv::ResetSharedState();
    temp.emplace("qv-ops");
    dir = temp->Path();
    qv::g_strPrinterName = "QA-210";
    // Used as a path stem rather than a directory: the report is written to this very path, while
    // the settings and the downloaded menu take it with .ini and .DAT added.
    qv::g_strTempDir = (dir / "QA-210").string();
    qv::g_strPrinterIni = qv::g_strTempDir + ".ini";
    lib.printers.push_back({"USB001", "MFG:Quorvant;MDL:QA-210;SN:1;", "/dev/usb/lp0"});
    spooler.queues["QA-210"] = {"Quorvant QA-210", "USB001", true};
    qv::SetPortLibraryForTesting(&lib);
    qv::SetSpoolerForTesting(&spooler);
  }
  // The fakes are members of the fixture and are registered by plain pointer, so they are
  // unregistered before the fixture is destroyed. Holding the directory and the language as
  // optionals lets them end here, in this order, instead of in the destructor.
  void TearDown() override {
    qv::SetPortLibraryForTesting(nullptr);
    qv::SetSpoolerForTesting(nullptr);
    qv::ResetSharedState();
    temp.reset();
    m_Language.reset();
  }
  // Collects the current values in item order, so that one comparison covers a whole page. Page
  // 100 is the one that [BaseSection] fills.
  std::vector<std::int32_t> Values(qv::TSchemeOptions2& m, std::uint8_t page = 100) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 0; i < m.GetItemLength(page); ++i) {
      qv::TSettingItem it;
      m.GetItem(page, i, it);
      v.push_back(it.ValueCurrent);
    }
    return v;
  }
  // Queues one answer. Answers are used up in the order they were queued, so a test of several
  // exchanges calls this once for each of them in turn.
  void Reply(const std::string& hex) { lib.reads.push_back({Hex(hex), 0}); }

  std::optional<TUseLanguage> m_Language;
  std::optional<qv::test::TempDir> temp;
  fs::path dir;
  FakePortLibrary lib;
  TFakeSpooler spooler;
};

// Stands in the tables for an item that a successful read brought no value for, as opposed to the
// defaults that remain after a failed one.
constexpr std::int32_t M = qv::kNoValue;

struct PageCase {
  const char* name;
  const char* reply;  // "" for no answer at all
  bool result;
  std::vector<std::int32_t> values;
};

// A record is code, width and value bytes, and is matched by its code. Two bytes come low byte
// first with the top bit of the second as the sign, so 05 80 is -5. Three bytes come high byte
// first, so 01 02 03 is 65536 + 512 + 3 = 66051. Once the prefix is found the read counts as
// successful, however damaged the rest: a bad width ends the parse and keeps what was stored
// before it, and bytes missing from a record count as 00.
TEST_F(Operations, PageRead) {
  const PageCase cases[] = {
      {"three widths", "1B 1D 1E 05 03 03 21 01 05 22 02 05 80 23 03 01 02 03 1B 1D 1F", true, {5, -5, 66051}},
      {"item not covered", "1B 1D 1E 05 03 02 21 01 05 23 03 01 02 03 1B 1D 1F", true, {5, M, 66051}},
      {"count 1 but three records: c + 1 stored", "1B 1D 1E 05 03 01 21 01 05 22 02 05 80 23 03 01 02 03 1B 1D 1F",
       true, {5, -5, M}},
      {"same code twice: the first counts", "1B 1D 1E 05 03 03 21 01 05 21 01 06 23 01 07 1B 1D 1F", true, {5, M, 7}},
      {"width 2 for a one-byte item is its second byte", "1B 1D 1E 05 03 01 21 02 05 03 1B 1D 1F", true, {3, M, M}},
      {"stray bytes before the prefix", "00 FF 1B 1D 1E 05 03 01 21 01 09 1B 1D 1F", true, {9, M, M}},
      // A reply without records leaves no item the value it had before it.
      {"no records", "1B 1D 1E 05 03 00 1B 1D 1F", true, {M, M, M}},
      {"six bytes: count only", "1B 1D 1E 05 03 03", true, {M, M, M}},
      {"prefix alone", "1B 1D 1E 05 03", true, {M, M, M}},
      {"no prefix", "1B 1D 1E 05 04 01 21 01 05 1B 1D 1F", false, {1, 2, 3}},
      {"no answer", "", false, {1, 2, 3}},
      {"width 0 stops the parse", "1B 1D 1E 05 03 03 21 01 05 22 00 05 23 01 07 1B 1D 1F", true, {5, M, M}},
      {"width 9 stops the parse", "1B 1D 1E 05 03 03 21 09 05 22 01 05 1B 1D 1F", true, {M, M, M}},
      {"count promises more than the reply holds", "1B 1D 1E 05 03 FF 21 01 05 22", true, {5, M, M}},
      {"record cut short", "1B 1D 1E 05 03 03 21 03 01", true, {65536, M, M}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model for each case brings the defaults back; the fake library is shared by the
    // cases and has to be emptied by hand.
    TLoaded m(kThreeItems);
    lib.reads.clear();
    lib.writes.clear();
    // An empty text queues nothing at all, which is the case of a silent printer.
    if (*c.reply) Reply(c.reply);
    EXPECT_EQ(m.model.GetPrinterValues_ForPage(0, 100), c.result);
    EXPECT_EQ(Values(m.model), c.values);
    ASSERT_EQ(lib.writes.size(), 1u);
    // The request does not depend on the answer: prefix, item count 03, the three codes in menu
    // order, tail.
    EXPECT_EQ(lib.writes[0], Hex("1B 1D 1E 05 03 03 21 22 23 1B 1D 1F"));
  }
}

TEST_F(Operations, PageReadDrainsFirstAndUsesTheMenuTimeOuts) {
  TLoaded m("[GlobalSettings]\nTimeOutPage=2000\nWriteReadDelay=250\n" + std::string(kThreeItems));
  EXPECT_FALSE(m.model.GetPrinterValues_ForPage(0, 100));
  ASSERT_GE(lib.readCalls.size(), 7u);
  EXPECT_EQ(lib.readCalls[0].timeoutMs, 10);  // drain
  // The wait for the answer is the page time-out plus the write-to-read delay, 2000 + 250 = 2250
  // ms. Index 6 is the seventh read call, so a change in the number of drain reads shifts it.
  EXPECT_EQ(lib.readCalls[6].timeoutMs, 2250);
  EXPECT_EQ(lib.readCalls[6].count, 4096);
  m.model.SetAffirmReadDisableStatus(true);
  // Emptied so that index 6 again means the read for the answer, now of the second exchange. With
  // the status set, its time-out is 1500 ms instead of the 2250 ms taken from the menu.
  lib.readCalls.clear();
  m.model.GetPrinterValues_ForPage(0, 100);
  EXPECT_EQ(lib.readCalls[6].timeoutMs, 1500);
}

TEST_F(Operations, PageCommandCountIsLowerCaseHexAndCodesMatchWithoutCase) {
  std::string menu = "[AdvanceSection]\nItemCount=26\n";
  for (int i = 1; i <= 26; ++i) {
    char sec[64];
    // Codes run from 31 to 4a. The last one is written in lower case here while the reply below is
    // given as 4A, so a match by text would have to ignore case.
    std::snprintf(sec, sizeof sec, "[AdvanceItem%.2d]\nGetInstruction=%.2x\n", i, 0x30 + i);
    menu += sec;
  }
  TLoaded m(menu);
  Reply("1B 1D 1E 05 03 01 4A 01 2A 1B 1D 1F");
  EXPECT_TRUE(m.model.GetPrinterValues_ForPage(0, 0));
  ASSERT_EQ(lib.writes.size(), 1u);
  // 26 items give the count byte 1A, and the command is 5 prefix bytes, 1 count, 26 codes and 3
  // tail bytes, 35 in all.
  EXPECT_EQ(lib.writes[0][5], 0x1A);
  EXPECT_EQ(lib.writes[0].size(), 5u + 1 + 26 + 3);
  qv::TSettingItem it;
  m.model.GetItem(0, 25, it);  // code "4a" in the file
  EXPECT_EQ(it.ValueCurrent, 42);
}

// The count travels in a single byte, so 256 items cannot be announced. The refusal comes before
// anything is written.
TEST_F(Operations, PageOfMoreThan255ItemsIsRefused) {
  TLoaded m("[BaseSection]\nItemCount=256\n");
  EXPECT_FALSE(m.model.GetPrinterValues_ForPage(0, 100));
  EXPECT_TRUE(lib.writes.empty());
}

struct ItemCase {
  const char* reply;
  std::uint32_t parameterBytes;
  bool result;
  std::int32_t value;  // -77: left unchanged
};

// The result tells whether the prefix was found, not whether a value arrived: width 4 and a bare
// prefix both return true and leave the -77 in place. Callers therefore need a starting value of
// their own. 00 80 is a zero with the sign bit set and reads as plain 0.
TEST_F(Operations, SingleItemRead) {
  const ItemCase cases[] = {
      {"1B 1D 1E 05 03 01 21 01 07 1B 1D 1F", 1, true, 7},
      {"1B 1D 1E 05 03 01 21 01 FF 1B 1D 1F", 1, true, 255},  // unsigned
      {"1B 1D 1E 05 03 01 21 02 05 80 1B 1D 1F", 2, true, -5},
      {"1B 1D 1E 05 03 01 21 02 FF 7F 1B 1D 1F", 2, true, 32767},
      {"1B 1D 1E 05 03 01 21 02 00 80 1B 1D 1F", 2, true, 0},
      {"1B 1D 1E 05 03 01 21 02 05 03 1B 1D 1F", 1, true, 3},
      {"1B 1D 1E 05 03 01 21 03 01 02 03 1B 1D 1F", 3, true, 66051},
      {"1B 1D 1E 05 03 01 21 04 01 02 03 04 1B 1D 1F", 1, true, -77},
      {"1B 1D 1E 05 03", 1, true, -77},                     // width reads as 00
      {"00 00 1B 1D 1E 05 03 01 21 01 07 1B 1D 1F", 1, true, 7},  // stray bytes
      {"1B 1D 1E 05 03 01 21 03 01", 3, true, 65536},       // beyond the reply: 00
      {"1B 1D 1E 05 04 01 21 01 07", 1, false, -77},        // no prefix
      {"", 1, false, -77},                                  // no answer
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.reply);
    TLoaded m("[MaintenanceSection]\nItemCount=2\n[MaintenanceItem02]\nGetInstruction=21\nParameterCount=" +
              std::to_string(c.parameterBytes) + "\n");
    // The item to read is chosen by these globals and not by an argument. Index 1 on page 99 is
    // [MaintenanceItem02], as items are counted from 0.
    qv::g_iPage = 99;
    qv::g_iCurrentItem = 1;
    lib.reads.clear();
    lib.writes.clear();
    if (*c.reply) Reply(c.reply);
    std::int32_t v = -77;
    EXPECT_EQ(m.model.GetItemValueFromUSBPrinter(0, v), c.result);
    EXPECT_EQ(v, c.value);
    ASSERT_EQ(lib.writes.size(), 1u);
    EXPECT_EQ(lib.writes[0], Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"));
  }
}

TEST_F(Operations, SingleItemReadOutsideThePageSendsNothing) {
  TLoaded m(kThreeItems);
  // The page has the indexes 0 to 2, so 3 is the first one past its end. This is answered with an
  // exception, unlike a printer that stays silent, which gives false.
  qv::g_iCurrentItem = 3;
  std::int32_t v = 0;
  EXPECT_THROW(m.model.GetItemValueFromUSBPrinter(0, v), qv::EQvError);
  EXPECT_TRUE(lib.writes.empty());
}

TEST_F(Operations, ExchangeByNameNeedsAnOnlineUsbQueue) {
  TLoaded m(kThreeItems);
  std::uint8_t buf[16];
  // Three ways to have no usable device: a port that is not USB, a USB port whose queue is
  // offline, and an online queue whose port the library does not list.
  for (auto [uri, online] : {std::pair{"LPT1", true}, std::pair{"USB001", false}, std::pair{"USB009", true}}) {
    SCOPED_TRACE(uri);
    spooler.queues["QA-210"] = {"Quorvant QA-210", uri, online};
    // Set again for each call because it goes in as the buffer size and comes back as the number
    // of bytes read.
    std::int32_t n = 16;
    EXPECT_FALSE(m.model.DoWriteAndReadPrinter("QA-210", "1B", buf, 15, n, true, false, 0, false));
    EXPECT_TRUE(lib.writes.empty());
  }
  // Relies on the loop's last round having left the queue on USB009. No device may have been
  // opened by now, in the loop or here.
  EXPECT_FALSE(m.model.WritePrinter(buf, 1));  // "USB009": no listed printer
  EXPECT_EQ(lib.opens, 0);
}

TEST_F(Operations, WriteAndReadPrinterDeliversTheReply) {
  TLoaded m(kThreeItems);
  Reply("00 00 00 1B 1D 1E 05 03 01 4E 02 C9 00 1B 1D 1F 00 00 00 00");
  const std::uint8_t req[] = {0x1B, 0x1D, 0x1E, 0x05, 0x03, 0x01, 0x4E, 0x1B, 0x1D, 0x1F};
  std::uint8_t buf[512] = {};
  std::int32_t n = 512;
  // With the last argument false the reply arrives as sent, 20 bytes with its leading zeros. With
  // true it starts at the prefix: the 3 bytes before it are dropped, 20 - 3 = 17, while the zeros
  // after the tail stay.
  EXPECT_TRUE(m.model.WriteAndReadPrinter(req, sizeof req, buf, 511, n, false));
  EXPECT_EQ(n, 20);
  EXPECT_EQ(lib.writes[0], Bytes(req, req + sizeof req));
  EXPECT_EQ(lib.readCalls.back().timeoutMs, 3500 + 10);
  Reply("00 00 00 1B 1D 1E 05 03 01 4E 02 C9 00 1B 1D 1F 00 00 00 00");
  n = 512;
  EXPECT_TRUE(m.model.WriteAndReadPrinter(req, sizeof req, buf, 511, n, true));
  EXPECT_EQ(n, 17);
  EXPECT_EQ(buf[0], 0x1B);
}

// Keeps messages instead of showing them. Caption and text are joined by a bar so that one
// comparison checks both.
class TMessages : public qv::IUserMessages {
 public:
  void ShowMessage(qv::TMessageKind kind, const std::string& caption, const std::string& text) override {
    shown.push_back(caption + "|" + text);
    kinds.push_back(kind);
  }
  std::vector<std::string> shown;
  std::vector<qv::TMessageKind> kinds;
};

TEST_F(Operations, WritingToAnOfflinePrinterSaysSoAndSendsNothing) {
  TLoaded m(kThreeItems);
  TMessages messages;
  qv::SetUserMessages(&messages);
  spooler.queues["QA-210"].Online = false;
  const std::uint8_t b[] = {1};
  EXPECT_FALSE(m.model.WritePrinter(b, 1));
  // Done before the first ASSERT, which returns from the test when it fails and would leave the
  // program holding a pointer to a local that is gone.
  qv::SetUserMessages(nullptr);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], qv::g_GlobalString.HintTitle + "|" + qv::g_GlobalString.PrinterNotFound);
  EXPECT_EQ(messages.kinds[0], qv::TMessageKind::Error);
  EXPECT_EQ(lib.opens, 0);
}

TEST_F(Operations, ReturnPrefixCheck) {
  TLoaded m("[GlobalSettings]\nReturnPrefix=\n");
  const std::uint8_t one[] = {0x00};
  EXPECT_EQ(m.model.FindReturnPrefix(one, 1), 0);   // empty prefix matches any reply
  EXPECT_EQ(m.model.FindReturnPrefix(one, 0), -1);  // but not no reply
  // Without a ReturnPrefix key the five-byte default is searched for. In the second reply it
  // starts at 3 and ends exactly on the last of the 8 bytes, the latest place where it still fits.
  TLoaded d("[GlobalSettings]\nMenuVersion=0\n");
  const std::uint8_t zeros[8] = {};
  EXPECT_EQ(d.model.FindReturnPrefix(zeros, 8), -1);
  const std::uint8_t at3[] = {0, 0, 0, 0x1B, 0x1D, 0x1E, 0x05, 0x03};
  EXPECT_EQ(d.model.FindReturnPrefix(at3, 8), 3);
}

// --- report --------------------------------------------------------------

TEST_F(Operations, ReportOfTheBasePage) {
  TLoaded m(kThreeItems);
  // Item 22 gets no record, so its line in the report stays blank after the equals sign. Value 5
  // has the rule text "Auto (12 cpi)", of which the report shows the part before the bracket, its
  // trailing space included.
  Reply("1B 1D 1E 05 03 02 21 01 05 23 03 A0 00 00 1B 1D 1F");
  ASSERT_TRUE(m.model.CreatePrinterValuesIni_ForPage(101));
  std::string report = qv::ReadWholeFile(qv::g_strTempDir).value();
  // The time line changes with the clock, so the comparison starts after it. The 24 characters
  // checked next are the section line with its line end (17) and "Time = " (7).
  auto lines = report.substr(report.find("\r\n", report.find("Time = ")) + 2);
  EXPECT_EQ(report.substr(0, 24), "[CurrentValues]\r\nTime = ");
  EXPECT_EQ(lines, "0 = Current :Auto \r\n1 = \r\n2 = Current :1\r\n");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 5);
}

TEST_F(Operations, ReportIsInTheCodePageOfTheUser) {
  // Placed on top of the fixture's language for the rest of this test. Leaving the scope puts the
  // locale back but does not reload the texts; the next SetUp loads its own.
  TUseLanguage chinese("zh_CN.UTF-8");
  TLoaded m("[BaseSection]\nItemCount=1\n[BaseItem01]\nGetInstruction=21\n");
  Reply("1B 1D 1E 05 03 01 21 01 07 1B 1D 1F");
  ASSERT_TRUE(m.model.CreatePrinterValuesIni_ForPage(101));
  std::string report = qv::ReadWholeFile(qv::g_strTempDir).value();
  // "当前值：" in code page 936, and an empty title for a value the rule lacks.
  EXPECT_NE(report.find("0 = \xB5\xB1\xC7\xB0\xD6\xB5\xA3\xBA\r\n"), std::string::npos) << report;
}

TEST_F(Operations, FailedReadLeavesNoReportEvenAnOldOne) {
  TLoaded m(kThreeItems);
  // The temporary stream closes at the end of the statement, so the old report is complete on disk
  // before the call. The first failure is a silent printer, the second a queue that is not on USB;
  // both must remove the old file, or its values would pass for new ones.
  std::ofstream(qv::g_strTempDir) << "[CurrentValues]\r\nold\r\n";
  EXPECT_FALSE(m.model.CreatePrinterValuesIni_ForPage(101));
  EXPECT_FALSE(fs::exists(qv::g_strTempDir));
  std::ofstream(qv::g_strTempDir) << "old";
  spooler.queues["QA-210"].DeviceUri = "parallel:/dev/lp0";  // not USB
  EXPECT_FALSE(m.model.CreatePrinterValuesIni_ForPage(101));
  EXPECT_FALSE(fs::exists(qv::g_strTempDir));
}

// --- set commands ---------------------------------------------------------

struct SetCase {
  std::uint32_t bytes;
  std::int32_t value;
  const char* part;
};

TEST(SetCommand, ItemPartsByValueWidth) {
  // One byte holds the low 8 bits, so -2 is FE and 0x1FF is cut to FF. Two bytes hold magnitude
  // and sign, low byte first: 300 is 0x012C, sent as 2C 01, and -5 is 05 80. Three bytes go high
  // byte first, and width 0 adds no value at all. A one-byte -1 does not survive a round trip,
  // since reading FF gives 255.
  const SetCase cases[] = {
      {1, 3, "1B 1D 1E 00 0B 03"},       {1, -2, "1B 1D 1E 00 0B FE"},    {1, -1, "1B 1D 1E 00 0B FF"},
      {2, 300, "1B 1D 1E 00 0B 2C 01"},  {2, -5, "1B 1D 1E 00 0B 05 80"}, {2, -1, "1B 1D 1E 00 0B 01 80"},
      {2, 32767, "1B 1D 1E 00 0B FF 7F"}, {3, 0xA00000, "1B 1D 1E 00 0B A0 00 00"},
      {0, 7, "1B 1D 1E 00 0B"},          {1, 0x1FF, "1B 1D 1E 00 0B FF"},  // kept within its byte
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.part);
    qv::TSettingItem item;
    // The blank in front and the line end behind must not reach the command. Comparing bytes
    // rather than text keeps the spacing of the hex digits out of the test.
    item.SetInstruction = " 1B 1D 1E 00 0B\r\n";
    item.nParameterByte = c.bytes;
    EXPECT_EQ(qv::HexStrToBytes(qv::SetCommandItemPart(item, c.value)), qv::HexStrToBytes(c.part));
  }
}

TEST(SetCommand, SingleAndGroupCommands) {
  qv::TTagSections g;
  g.EnterInstruction = "1B 1D 1E 05 01 1B 1D 1F";
  g.SaveInstruction = "1B 1D 1E 05 02 1B 1D 1F";
  g.InstructionTail = "1B 1D 1F";
  qv::TSettingItem s1, s2, flags;
  s1.SetInstruction = "1B 1D 1E 00 01";
  s1.nParameterByte = 1;
  s2.SetInstruction = "1B 1D 1E 00 02";
  s2.nParameterByte = 1;
  flags.SetInstruction = "1B 1D 1E 00 03";
  flags.nParameterByte = 3;
  EXPECT_EQ(qv::HexStrToBytes(qv::ComposeSetItemCommand(g, s1, 2)),
            Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 01 02 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F"));
  // A group has one enter and one save command around its items, each item closed by its own tail.
  // The three-byte item goes out without its value 5, and an item with no value is left out.
  EXPECT_EQ(qv::HexStrToBytes(qv::ComposeSetGroupCommand(g, {{s1, 2}, {flags, 5}, {s2, std::nullopt}, {s2, 5}})),
            Hex("1B 1D 1E 05 01 1B 1D 1F  1B 1D 1E 00 01 02 1B 1D 1F  1B 1D 1E 00 03 1B 1D 1F "
                "1B 1D 1E 00 02 05 1B 1D 1F  1B 1D 1E 05 02 1B 1D 1F"));
  // With nothing left to set, the enter and save commands are still produced.
  EXPECT_EQ(qv::HexStrToBytes(qv::ComposeSetGroupCommand(g, {{s1, std::nullopt}})),
            Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F"));
}

// --- menu download -----------------------------------------------------------

std::string Le32Hex(std::uint32_t v) {
  std::string s;
  // Low byte first, each byte with a blank before it so that the text can follow other hex digits:
  // 40000 is 0x9C40 and becomes 40 9C 00 00.
  for (int i = 0; i < 4; ++i) s += " " + qv::HexByte((v >> (8 * i)) & 0xFF);
  return s;
}

// A download takes two exchanges: a model query answered with a checksum and the printer's name,
// then a menu query answered with the packed image or just its length. In the latter case a
// further read fetches the image.
class Download : public Operations {
 public:
  std::string ModelReply(const std::string& name, bool goodCrc = true) {
    const std::uint8_t challenge[8] = {0x51, 0x56, 0x53, 0x45, 0x54, 0x55, 0x50, 0x31};
    // The checksum must be over the same eight bytes that the program expects. Flipping its lowest
    // bit is enough to make the reply wrong.
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, challenge, 8)) ^ (goodCrc ? 0 : 1);
    std::string s = "1B 1D 1E 04 0F" + Le32Hex(crc) + " 00 00 " + qv::HexByte(static_cast<unsigned>(name.size()));
    for (char ch : name) s += " " + qv::HexByte(static_cast<unsigned char>(ch));
    return s + " 1B 1D 1F";
  }
  std::string ImageHex(const std::string& menu) {
    qv::TBytes image = qv::PackMenuImage(menu);
    return qv::BytesToHexStr(image);
  }
  std::string menuFile() { return qv::g_strTempDir + ".DAT"; }
  std::string PrinterInfo() {
    auto f = qv::TProfileFile::Load(qv::g_strPrinterIni);
    return f ? f->ReadString("PrinterInfo", "PrinterName", "<absent>") : "<no file>";
  }
};

const std::string kMenu = "[GlobalSettings]\r\nMenuVersion=1\r\n[BaseSection]\r\nItemCount=0\r\n";

TEST_F(Download, ImageInTheSameReply) {
  TLoaded m("[GlobalSettings]\nMenuVersion=1\n");
  std::string image = ImageHex(kMenu);
  // The image text has two digits to a byte and no blanks, so half its length is the number of
  // bytes.
  std::uint32_t len = static_cast<std::uint32_t>(image.size() / 2);
  Reply(ModelReply("QA-210"));
  Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + image + " 1B 1D 1F");
  ASSERT_TRUE(m.model.GetPrinterMenuResources());
  EXPECT_EQ(qv::ReadWholeFile(menuFile()).value(), kMenu);
  EXPECT_EQ(qv::g_strMenuFile, menuFile());
  EXPECT_EQ(qv::g_strPrinterModel, "QA-210");
  EXPECT_EQ(PrinterInfo(), "QA-210");
  ASSERT_EQ(lib.writes.size(), 2u);
  EXPECT_EQ(Bytes(lib.writes[0].begin(), lib.writes[0].begin() + 6), Hex("1B 1D 1E 04 0F 08"));
  EXPECT_EQ(lib.writes[1], Hex("1B 1D 1E 06 03 1B 1D 1F"));
}

TEST_F(Download, ImageInALaterTransmissionPrecededByOtherBytes) {
  TLoaded m("[GlobalSettings]\nMenuVersion=1\n");
  m.model.m_dwMenuSeparateReadPause = 0;
  std::string data = "00 11 22 " + ImageHex(kMenu);
  // The announced length covers the three stray bytes as well, and the last read asks for exactly
  // that many. The image has to be found inside the data, not at its start.
  std::uint32_t len = static_cast<std::uint32_t>(Hex(data).size());
  Reply(ModelReply("QA-210"));
  Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00");
  Reply(data);
  ASSERT_TRUE(m.model.GetPrinterMenuResources());
  EXPECT_EQ(qv::ReadWholeFile(menuFile()).value(), kMenu);
  EXPECT_EQ(lib.writes.size(), 2u);  // the third exchange only reads
  EXPECT_EQ(lib.readCalls.back().count, static_cast<int>(len));
}

struct DownloadFault {
  const char* name;
  std::function<void(Download&)> script;
  // Shows how far the download got: the name is stored once the model reply is accepted, so it
  // stays even when the menu then fails.
  const char* printerInfo;
};

TEST_F(Download, EveryFailureLeavesNoMenuFile) {
  const std::string image = ImageHex(kMenu);
  const std::uint32_t len = static_cast<std::uint32_t>(image.size() / 2);
  std::string damaged = image;
  // Changes each of the digits 40 to 59, which are bytes 20 to 29 of the image, and leaves its
  // head intact.
  for (std::size_t i = 40; i < 60 && i < damaged.size(); ++i) damaged[i] = damaged[i] == '0' ? '1' : '0';
  // Digits 8 to 15 are bytes 4 to 7 of the image, the unpacked size with its low byte first. FF FF
  // 00 00 announces 65535 bytes, and 00 00 00 02 below announces 0x02000000.
  std::string lying = image.substr(0, 8) + "FF FF 00 00" + image.substr(16);   // size far above the data
  std::string huge = image.substr(0, 8) + "00 00 00 02" + image.substr(16);    // 32 MiB announced
  const DownloadFault cases[] = {
      {"no answer to the model query", [](Download&) {}, "<absent>"},
      {"wrong CRC", [](Download& t) { t.Reply(t.ModelReply("QA-210", false)); }, "<absent>"},
      {"no answer to the menu query", [](Download& t) { t.Reply(t.ModelReply("QA-210")); }, "QA-210"},
      {"menu reply too short", [](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03 00 00"); }, "QA"},
      {"menu reply without its head", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 04" + Le32Hex(len) + " 00 00 " + image); }, "QA"},
      {"length 0", [](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03 00 00 00 00 00 00 51 56 01 00"); }, "QA"},
      {"separate read of another length", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len + 5) + " 00 00"); t.Reply(image); }, "QA"},
      {"announced length above the buffer", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(40000) + " 00 00"); t.lib.endlessData = false; }, "QA"},
      {"no image magic", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(4) + " 00 00 00 00 00 00"); }, "QA"},
      {"damaged image", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + damaged); }, "QA"},
      {"image lies about its size", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + lying); }, "QA"},
      {"image announces 32 MiB", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + huge); }, "QA"},
      {"image truncated", [&](Download& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + image.substr(0, image.size() / 2)); }, "QA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded m("[GlobalSettings]\nMenuVersion=1\n");
    m.model.m_dwMenuSeparateReadPause = 0;
    lib.reads.clear();
    fs::remove(qv::g_strPrinterIni);
    // A file from before must be gone after a failure too, otherwise an old menu could be taken
    // for the one just fetched. Deleting the ini file likewise keeps a name from the previous case
    // from satisfying this one.
    std::ofstream(menuFile()) << "left by an earlier run";
    c.script(*this);
    EXPECT_FALSE(m.model.GetPrinterMenuResources());
    EXPECT_FALSE(fs::exists(menuFile()));
    EXPECT_EQ(PrinterInfo(), c.printerInfo);
  }
}

TEST_F(Download, ModelNameIsCutAt32BytesAndAtItsFirstZero) {
  TLoaded m("[GlobalSettings]\nMenuVersion=1\n");
  Reply(ModelReply(std::string(40, 'Q')));
  m.model.GetPrinterMenuResources();
  EXPECT_EQ(qv::g_strPrinterModel, std::string(32, 'Q'));
  lib.reads.clear();
  // The length is given because a plain literal would end at its zero byte, and the reply would
  // then carry just "QA". No menu reply is queued in either half, yet the model name is set.
  Reply(ModelReply(std::string("QA\0XY", 5)));
  m.model.GetPrinterMenuResources();
  EXPECT_EQ(qv::g_strPrinterModel, "QA");
}

TEST_F(Download, WaitingWindowIsClosedOnEveryPath) {
  struct TWindow : qv::IWaitingWindow {
    explicit TWindow(std::vector<std::string>& log) : log(log) {}
    void Show() override { log.push_back("show"); }
    void Succeeded() override { log.push_back("ok"); }
    void Close() override { log.push_back("close"); }
    // A reference, because the window is handed over to the program and is destroyed there, while
    // the log is read after that.
    std::vector<std::string>& log;
  };
  std::vector<std::string> log;
  qv::SetWaitingWindowFactory([&log] { return std::make_unique<TWindow>(log); });
  TLoaded m("[GlobalSettings]\nMenuVersion=1\n");
  EXPECT_FALSE(m.model.GetPrinterMenuResources());
  std::string image = ImageHex(kMenu);
  Reply(ModelReply("QA-210"));
  Reply("1B 1D 1E 06 03" + Le32Hex(static_cast<std::uint32_t>(image.size() / 2)) + " 00 00 " + image);
  EXPECT_TRUE(m.model.GetPrinterMenuResources());
  // Removed while the log still exists, as the factory holds a reference to it.
  qv::SetWaitingWindowFactory(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"show", "close", "show", "ok", "close"}));
}

}  // namespace
