// A session's requests of its printer against a scripted printer: the
// command bytes they send, what they make of every reply layout, whole or
// damaged, and the record each exchange leaves.
#include "FakePortLibrary.h"
#include "FakeSpooler.h"
#include "FileUtil.h"
#include "MenuImage.h"
#include "PrinterSession.h"
#include "ProfileFile.h"
#include "RecordingFrontEnd.h"
#include "MenuTestUtil.h"

#include <optional>
#include <zlib.h>

#include <list>

using namespace qvtest;
using qv::test::FakePortLibrary;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// The reply texts mix spaced bytes with the unspaced text of ImageHex, and both forms have to come
// out as the same plain bytes.
Bytes Hex(const std::string& text) { return qv::HexStrToBytes(text); }

// The codes 21, 22 and 23 take one, two and three value bytes, and the defaults 1, 2 and 3 differ,
// so a test can tell a value that was never touched from one that was read or cleared.
const char* kThreeItems =
    "[BaseSection]\nItemCount=3\n"
    "[BaseItem01]\nGetInstruction=21\nParameterCount=1\nDefault=1\nRuleType=ENUM\nRule.EN=1=One\\r5=Auto (12 cpi)\n"
    "[BaseItem02]\nGetInstruction=22\nParameterCount=2\nDefault=2\nRuleType=SERIAL\nRule.EN=Min=-9\\rMax=9\\rStep=1\\rDisplayAdd=0\n"
    "[BaseItem03]\nGetInstruction=23\nParameterCount=3\nDefault=3\nRuleType=ENUM\nRule.EN=1=a\\r2=b\n";

// The fixture drives a real session over a scripted port and a scripted spooler. Tests queue
// replies in lib.reads, call the session, then inspect lib.writes, the model and the per-printer
// file.
class SessionOperations : public ::testing::Test {
 public:
  void SetUp() override {
    m_language.emplace("en_US.UTF-8");
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("qv_ops_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(session.SetFiles((dir / "QA-210").string(), ""));
    lib.printers.push_back({"USB001", "MFG:Quorvant;MDL:QA-210;SN:1;", "/dev/usb/lp0"});
    // The port name USB001 must equal that of the listed printer above, because it is what ties
    // the queue to the device.
    spooler.queues["QA-210"] = {"Quorvant QA-210", "USB001", true};
    // The queue's printer on its USB link, as the program finds it.
    ASSERT_EQ(session.FindRoute(), std::nullopt);
    ASSERT_EQ(session.RouteKey(), "usb");
  }
  void TearDown() override {
    fs::remove_all(dir);
    m_language.reset();
  }
  // The session's model, loaded anew from menu text.
  qv::MenuModel& Load(const std::string& menu) {
    // The list owns every menu file until the test object is destroyed, and adding another never
    // moves the earlier ones.
    menus.emplace_back(menu);
    qv::MenuModel model;
    // The reporter goes in before the load, so that faults found while parsing reach it too.
    model.SetFaultReporter(&faults);
    model.LoadAllFromFile(menus.back().path());
    // Assigning into the session's own model means that a reference from an earlier Load stays
    // valid, but then shows the new menu.
    session.Model() = std::move(model);
    return session.Model();
  }
  std::string Ini(const char* key) {
    auto f = qv::ProfileFile::Load(session.PrinterIni());
    return f ? f->ReadString("ReadPrinter", key, "<absent>") : "<no file>";
  }
  // Gives the current values in menu order, with qv::kNoValue for an item that has none. Page 100
  // is the base section.
  std::vector<std::int32_t> Values(std::uint8_t page = 100) {
    const qv::MenuModel& m = session.Model();
    std::vector<std::int32_t> v;
    for (std::int32_t i = 0; i < m.GetItemLength(page); ++i) {
      qv::MenuItem it;
      m.GetItem(page, i, it);
      v.push_back(it.ValueCurrent);
    }
    return v;
  }
  // Queues one answer. Tests that loop over cases clear lib.reads first, so an answer left over
  // from one case cannot serve the next.
  void Reply(const std::string& hex) { lib.reads.push_back({Hex(hex), 0}); }

  std::optional<UseLanguage> m_language;
  std::optional<qv::test::TempDir> temp;
  fs::path dir;
  FakePortLibrary lib;
  FakeSpooler spooler;
  RecordingFrontEnd frontEnd;
  // Members are built in the order of their declaration, so the port library, the spooler and the
  // front end must stay above the session that is given them.
  qv::PrinterSession session{"QA-210", frontEnd, {lib, spooler}};
  Faults faults;
  std::list<MenuFile> menus;
};

constexpr std::int32_t M = qv::kNoValue;

// The values are those expected of the three items of kThreeItems, in menu order, after the read.
struct PageCase {
  const char* name;
  const char* reply;  // "" for no answer at all
  bool result;
  std::vector<std::int32_t> values;
};

TEST_F(SessionOperations, PageRead) {
  // A reply is the prefix 1B 1D 1E 05 03, a count, records of code, width and value bytes, then 1B
  // 1D 1F. Two bytes come low byte first with the top bit as the sign, so 05 80 is -5. Three come
  // high byte first, so 01 02 03 is 65536 + 512 + 3 = 66051. Bytes missing at the end count as 00,
  // which makes 03 01 the value 65536.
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
    // A fresh load puts the defaults 1, 2 and 3 back. They survive only where the reply has no
    // prefix or never came; once the prefix is found, items without a usable record end up with no
    // value.
    Load(kThreeItems);
    lib.reads.clear();
    lib.writes.clear();
    // An empty text queues nothing at all, which is a time-out and not a reply of zero bytes.
    if (*c.reply) Reply(c.reply);
    EXPECT_EQ(session.ReadPage(100), c.result);
    EXPECT_EQ(Values(), c.values);
    ASSERT_EQ(lib.writes.size(), 1u);
    // The command is the same in every case: the count 03, then the codes in menu order.
    EXPECT_EQ(lib.writes[0], Hex("1B 1D 1E 05 03 03 21 22 23 1B 1D 1F"));
  }
}

// No answer is queued, because only the arguments of the read calls matter here.
TEST_F(SessionOperations, PageReadDrainsFirstAndUsesTheMenuTimeOuts) {
  qv::MenuModel& m = Load("[GlobalSettings]\nTimeOutPage=2000\nWriteReadDelay=250\n" + std::string(kThreeItems));
  EXPECT_FALSE(session.ReadPage(100));
  // Six read calls come before the one that waits for the answer, so that one has index 6.
  ASSERT_GE(lib.readCalls.size(), 7u);
  EXPECT_EQ(lib.readCalls[0].timeoutMs, 10);  // drain
  // The wait is the menu's page time-out plus its write-read delay: 2000 + 250 = 2250 ms.
  EXPECT_EQ(lib.readCalls[6].timeoutMs, 2250);
  EXPECT_EQ(lib.readCalls[6].count, 4096);
  m.SetAffirmReadDisableStatus(true);
  lib.readCalls.clear();
  session.ReadPage(100);
  // With confirmation reads disabled the wait is 1500 ms, and the menu's two settings no longer
  // show in it.
  EXPECT_EQ(lib.readCalls[6].timeoutMs, 1500);
}

// The codes run from 31 to 4a. The menu writes them in lower case while the reply is built from
// upper case, and the last item must still be matched.
TEST_F(SessionOperations, PageCommandCountIsLowerCaseHexAndCodesMatchWithoutCase) {
  std::string menu = "[AdvanceSection]\nItemCount=26\n";
  for (int i = 1; i <= 26; ++i) {
    char sec[64];
    std::snprintf(sec, sizeof sec, "[AdvanceItem%.2d]\nGetInstruction=%.2x\n", i, 0x30 + i);
    menu += sec;
  }
  qv::MenuModel& m = Load(menu);
  Reply("1B 1D 1E 05 03 01 4A 01 2A 1B 1D 1F");
  EXPECT_TRUE(session.ReadPage(0));
  ASSERT_EQ(lib.writes.size(), 1u);
  // Index 5 is the byte after the five-byte prefix: the count, 26 = 1A.
  EXPECT_EQ(lib.writes[0][5], 0x1A);
  // Prefix, count byte, one code for each of the 26 items and the three closing bytes, 35 in all.
  EXPECT_EQ(lib.writes[0].size(), 5u + 1 + 26 + 3);
  qv::MenuItem it;
  m.GetItem(0, 25, it);  // code "4a" in the file
  EXPECT_EQ(it.ValueCurrent, 42);
}

// The count travels as a single byte, so 256 items cannot be announced and the read must fail
// before anything is written.
TEST_F(SessionOperations, PageOfMoreThan255ItemsIsRefused) {
  Load("[BaseSection]\nItemCount=256\n");
  EXPECT_FALSE(session.ReadPage(100));
  EXPECT_TRUE(lib.writes.empty());
}

// parameterBytes becomes the item's ParameterCount in the menu, which need not agree with the
// width the reply states.
struct ItemCase {
  const char* reply;
  std::uint32_t parameterBytes;
  std::optional<std::int32_t> value;
  qv::LinkFault fault;  // why there is no value
};

using F = qv::LinkFault;

TEST_F(SessionOperations, SingleItemRead) {
  // The fault depends on how far the reply can be followed. Without the prefix it is BadReply;
  // with the prefix but a width that yields no value, such as 00 or 04, it is ShortReply. One byte
  // is unsigned, so FF is 255. Two bytes carry a sign bit, so FF 7F is 32767 and 00 80 is a
  // negative zero, read as 0. A one-byte item sent with width 2 takes the second byte, so 05 03
  // gives 3.
  const ItemCase cases[] = {
      {"1B 1D 1E 05 03 01 21 01 07 1B 1D 1F", 1, 7, F::None},
      {"1B 1D 1E 05 03 01 21 01 FF 1B 1D 1F", 1, 255, F::None},  // unsigned
      {"1B 1D 1E 05 03 01 21 02 05 80 1B 1D 1F", 2, -5, F::None},
      {"1B 1D 1E 05 03 01 21 02 FF 7F 1B 1D 1F", 2, 32767, F::None},
      {"1B 1D 1E 05 03 01 21 02 00 80 1B 1D 1F", 2, 0, F::None},
      {"1B 1D 1E 05 03 01 21 02 05 03 1B 1D 1F", 1, 3, F::None},
      {"1B 1D 1E 05 03 01 21 03 01 02 03 1B 1D 1F", 3, 66051, F::None},
      // Framed, but the record holds no value of the item.
      {"1B 1D 1E 05 03 01 21 04 01 02 03 04 1B 1D 1F", 1, std::nullopt, F::ShortReply},
      {"1B 1D 1E 05 03", 1, std::nullopt, F::ShortReply},            // width reads as 00
      {"00 00 1B 1D 1E 05 03 01 21 01 07 1B 1D 1F", 1, 7, F::None},  // stray bytes
      {"1B 1D 1E 05 03 01 21 03 01", 3, 65536, F::None},             // beyond the reply: 00
      {"1B 1D 1E 05 04 01 21 01 07", 1, std::nullopt, F::BadReply},  // no prefix
      {"00 00 05 03 01 21 01 07", 1, std::nullopt, F::BadReply},     // no frame head
      {"", 1, std::nullopt, F::NoReply},                             // no answer
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.reply);
    // Only the second item is described. Items are numbered from 01 in the file and from 0 in the
    // calls, so it is item 1 of page 99.
    Load("[MaintenanceSection]\nItemCount=2\n[MaintenanceItem02]\nGetInstruction=21\nParameterCount=" +
         std::to_string(c.parameterBytes) + "\n");
    lib.reads.clear();
    lib.writes.clear();
    if (*c.reply) Reply(c.reply);
    EXPECT_EQ(session.ReadItem(99, 1), c.value);
    EXPECT_EQ(session.LastFault(), c.fault) << qv::LinkFaultKey(session.LastFault());
    ASSERT_EQ(lib.writes.size(), 1u);
    // A single read is the page command with a count of 01 and one code.
    EXPECT_EQ(lib.writes[0], Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"));
  }
}

TEST_F(SessionOperations, SingleItemReadOutsideThePageSendsNothing) {
  Load(kThreeItems);
  // The page holds items 0 to 2. The index is checked before the command goes out, so the
  // exception leaves the printer alone.
  EXPECT_THROW(session.ReadItem(100, 3), qv::MenuError);
  EXPECT_TRUE(lib.writes.empty());
}

// The card requests talk to the queue as it is now, not as it was when the
// route was found.
TEST_F(SessionOperations, CardRequestsNeedTheQueueOnlineOnALinkThatReads) {
  Load(kThreeItems);
  // The three ways to be refused: a port that cannot be read, a queue that is offline, and a USB
  // port without a listed printer. SetUp found a working route on USB001, so a session that relied
  // on that route would pass none of them.
  for (auto [uri, online] : {std::pair{"LPT1", true}, std::pair{"USB001", false}, std::pair{"USB009", true}}) {
    SCOPED_TRACE(uri);
    spooler.queues["QA-210"] = {"Quorvant QA-210", uri, online};
    // An answer is ready, so a missing height can only come from the refusal and not from a silent
    // printer.
    Reply("1B 1D 1E 05 03 01 4E 02 C9 00 1B 1D 1F");
    EXPECT_EQ(session.ReadMeasuredHeight(), std::nullopt);
    EXPECT_TRUE(lib.writes.empty());
    lib.reads.clear();
  }
  EXPECT_FALSE(session.WritePrinter({0x1B}));  // "USB009": no listed printer
  // The count covers the whole test, so neither the height reads nor the write got as far as
  // opening the port.
  EXPECT_EQ(lib.opens, 0);
}

TEST_F(SessionOperations, CardRequestDeliversTheReplyFromItsFirstByte) {
  Load(kThreeItems);
  const Bytes req = Hex("1B 1D 1E 05 03 01 4E 1B 1D 1F");
  Reply("1B 1D 1E 05 03 01 4E 02 C9 00 1B 1D 1F 00 00 00 00");
  // The height is two bytes, low byte first: C9 00 is 201. The zeros after the closing bytes are
  // ignored.
  EXPECT_EQ(session.ReadMeasuredHeight(), 201);
  ASSERT_EQ(lib.writes.size(), 1u);
  EXPECT_EQ(lib.writes[0], req);
  // The wait is 3500 ms with 10 ms on top.
  EXPECT_EQ(lib.readCalls.back().timeoutMs, 3500 + 10);
  EXPECT_EQ(lib.readCalls.back().count, 512);
  // A reply too short to hold the height.
  Reply("1B 1D 1E 05 03 01 4E 02 C9");
  EXPECT_EQ(session.ReadMeasuredHeight(), std::nullopt);
  // No reply at all.
  EXPECT_EQ(session.ReadMeasuredHeight(), std::nullopt);
  EXPECT_EQ(session.LastFault(), qv::LinkFault::NoReply);
}

TEST_F(SessionOperations, WritingToAnOfflinePrinterSaysSoAndSendsNothing) {
  Load(kThreeItems);
  // The queue goes offline after the route was found, so the write has to ask for its state again.
  spooler.queues["QA-210"].Online = false;
  EXPECT_FALSE(session.WritePrinter({1}));
  ASSERT_EQ(frontEnd.texts.size(), 1u);
  EXPECT_EQ(frontEnd.captions[0], qv::g_GlobalString.HintTitle);
  EXPECT_EQ(frontEnd.texts[0], qv::g_GlobalString.PrinterNotFound);
  EXPECT_EQ(frontEnd.kinds[0], qv::MessageKind::Error);
  EXPECT_EQ(lib.opens, 0);
}

// --- the record of the exchanges ----------------------------------------------

// Every exchange leaves [ReadPrinter] Count and Last in the per-printer file
// and in the session, and a failed one switches confirmation reads off where
// the menu's ReadOnLastFail is 0 and a read has been counted.
struct RecordCase {
  const char* name;
  const char* readOnLastFail;
  const char* countBefore;  // nullptr: no per-printer file yet
  bool portOpens;
  bool writeWhole;
  const char* reply;  // "" for none
  bool result;
  const char* count;
  const char* last;
  bool confirmationOff;
};

TEST_F(SessionOperations, EveryExchangeIsRecorded) {
  // Last is -1 after a success and 0 after a failure. A read that was started counts even when it
  // times out: 4 becomes 5, and a missing file gives 1, which is enough for the switch. At
  // 2147483647 the count stays put and does not wrap to a negative number. A failed write leaves 0
  // reads counted, so nothing is switched.
  const RecordCase cases[] = {
      {"answered", "0", "4", true, true, "1B 1D 1E 05", true, "5", "-1", false},
      {"timed out, ReadOnLastFail 1: never switched", "1", "4", true, true, "", false, "5", "0", false},
      {"timed out, ReadOnLastFail 0", "0", nullptr, true, true, "", false, "1", "0", true},
      {"count at its largest value still counts as a read", "0", "2147483647", true, true, "", false,
       "2147483647", "0", true},
      {"write failed: no read counted, no switch", "0", nullptr, true, false, "", false, "0", "0", false},
      // Reads counted before: a failure to open switches as well.
      {"port not opened: the file as it was", "0", "4", false, true, "", false, "4", "<absent>", true},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading a new model also drops a switch made by the case before.
    Load(std::string("[GlobalSettings]\nReadOnLastFail=") + c.readOnLastFail + "\n");
    // The session must take its count from the file and not from a running total: the third case
    // expects 1 although the second ended at 5.
    fs::remove(session.PrinterIni());
    if (c.countBefore) std::ofstream(session.PrinterIni()) << "[ReadPrinter]\r\nCount=" << c.countBefore << "\r\n";
    lib.reads.clear();
    lib.openResult = c.portOpens ? 7 : -1;
    // In the fake, -100 stands for a write that goes through whole and -2 for one that fails.
    lib.writeResult = c.writeWhole ? -100 : -2;
    if (*c.reply) Reply(c.reply);
    qv::ExchangeRequest request;
    request.bytes = Hex("1B 1D 1E 05 03 01 21 1B 1D 1F");
    request.reply.maxBytes = 64;
    request.reply.fromHead = true;
    request.reply.timeoutMs = 3500;
    EXPECT_EQ(session.Exchange(request).Ok(), c.result);
    EXPECT_EQ(session.LastExchangeSucceeded(), c.result);
    EXPECT_EQ(Ini("Count"), c.count);
    EXPECT_EQ(Ini("Last"), c.last);
    // The session's own count has to agree with the file after each exchange, including the one
    // whose port never opened.
    EXPECT_EQ(std::to_string(session.ReadCount()), c.count);
    EXPECT_EQ(session.Model().GlobalInfos().AffirmReadDisable, c.confirmationOff);
  }
}

// --- report --------------------------------------------------------------

TEST_F(SessionOperations, ReportOfTheBasePage) {
  Load(kThreeItems);
  // Item 22 is left out of the reply, so its line in the report keeps its number but has no text.
  Reply("1B 1D 1E 05 03 02 21 01 05 23 03 A0 00 00 1B 1D 1F");
  ASSERT_TRUE(session.WriteValuesReport(101));
  std::string report = qv::ReadWholeFile(session.WorkFileBase()).value();
  // The time differs on each run, so the comparison starts after the end of that line.
  auto lines = report.substr(report.find("\r\n", report.find("Time = ")) + 2);
  EXPECT_EQ(report.substr(0, 24), "[CurrentValues]\r\nTime = ");
  // The title of value 5 is "Auto (12 cpi)" in the menu, but the report stops before the bracket
  // and keeps the space.
  EXPECT_EQ(lines, "0 = Current :Auto \r\n1 = \r\n2 = Current :1\r\n");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 5);
}

TEST_F(SessionOperations, ReportIsInTheCodePageOfTheUser) {
  // This local object ends with the test body, before TearDown resets the fixture's own language,
  // so the two are undone in reverse order.
  UseLanguage chinese("zh_CN.UTF-8");
  Load("[BaseSection]\nItemCount=1\n[BaseItem01]\nGetInstruction=21\n");
  Reply("1B 1D 1E 05 03 01 21 01 07 1B 1D 1F");
  ASSERT_TRUE(session.WriteValuesReport(101));
  std::string report = qv::ReadWholeFile(session.WorkFileBase()).value();
  // "当前值：" in code page 936, and an empty title for a value the rule lacks.
  EXPECT_NE(report.find("0 = \xB5\xB1\xC7\xB0\xD6\xB5\xA3\xBA\r\n"), std::string::npos) << report;
}

TEST_F(SessionOperations, FailedReadLeavesNoReportEvenAnOldOne) {
  Load(kThreeItems);
  const std::string report = session.WorkFileBase();
  // An old report must go when the read fails, or its values would be taken for the printer's
  // present ones.
  std::ofstream(report) << "[CurrentValues]\r\nold\r\n";
  EXPECT_FALSE(session.WriteValuesReport(101));
  EXPECT_FALSE(fs::exists(report));
  // The first half removed the file, so it is written again for the second failure, where the
  // queue no longer leads to a USB printer.
  std::ofstream(report) << "old";
  spooler.queues["QA-210"].DeviceUri = "parallel:/dev/lp0";  // not USB
  EXPECT_FALSE(session.WriteValuesReport(101));
  EXPECT_FALSE(fs::exists(report));
}

// --- menu download -----------------------------------------------------------

std::string Le32Hex(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += " " + qv::HexByte((v >> (8 * i)) & 0xFF);
  return s;
}

class SessionDownload : public SessionOperations {
 public:
  // Builds the answer to the model query: head, CRC-32 of the challenge with its lowest byte
  // first, two zero bytes, a length byte, the name and the closing bytes. The session accepts it
  // only if the CRC matches, so the challenge here must equal the one the session sends. With
  // goodCrc false a single bit differs.
  std::string ModelReply(const std::string& name, bool goodCrc = true) {
    const std::uint8_t challenge[8] = {0x51, 0x56, 0x53, 0x45, 0x54, 0x55, 0x50, 0x31};
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, challenge, 8)) ^ (goodCrc ? 0 : 1);
    std::string s = "1B 1D 1E 04 0F" + Le32Hex(crc) + " 00 00 " + qv::HexByte(static_cast<unsigned>(name.size()));
    for (char ch : name) s += " " + qv::HexByte(static_cast<unsigned char>(ch));
    return s + " 1B 1D 1F";
  }
  // Two characters stand for each byte, without spaces, so callers halve the length of the text to
  // get the byte count.
  std::string ImageHex(const std::string& menu) {
    qv::Bytes image = qv::PackMenuImage(menu);
    return qv::BytesToHexStr(image);
  }
  std::string menuFile() { return session.WorkFileBase() + ".DAT"; }
  std::string PrinterInfo() {
    auto f = qv::ProfileFile::Load(session.PrinterIni());
    return f ? f->ReadString("PrinterInfo", "PrinterName", "<absent>") : "<no file>";
  }
};

// The line ends are CR LF, and the tests compare the saved file with this text byte for byte.
const std::string kMenu = "[GlobalSettings]\r\nMenuVersion=1\r\n[BaseSection]\r\nItemCount=0\r\n";

TEST_F(SessionDownload, ImageInTheSameReply) {
  Load("[GlobalSettings]\nMenuVersion=1\n");
  std::string image = ImageHex(kMenu);
  std::uint32_t len = static_cast<std::uint32_t>(image.size() / 2);
  Reply(ModelReply("QA-210"));
  Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + image + " 1B 1D 1F");
  ASSERT_TRUE(session.FetchMenu());
  EXPECT_EQ(qv::ReadWholeFile(menuFile()).value(), kMenu);
  EXPECT_EQ(session.MenuFile(), menuFile());
  EXPECT_EQ(session.PrinterModelName(), "QA-210");
  EXPECT_EQ(PrinterInfo(), "QA-210");
  ASSERT_EQ(lib.writes.size(), 2u);
  // Only the head and the challenge length 08 are compared; the challenge itself is covered by the
  // CRC in the reply.
  EXPECT_EQ(Bytes(lib.writes[0].begin(), lib.writes[0].begin() + 6), Hex("1B 1D 1E 04 0F 08"));
  EXPECT_EQ(lib.writes[1], Hex("1B 1D 1E 06 03 1B 1D 1F"));
}

TEST_F(SessionDownload, ImageInALaterTransmissionPrecededByOtherBytes) {
  Load("[GlobalSettings]\nMenuVersion=1\n");
  // Without this the test would really wait before the separate read.
  session.SetMenuSeparateReadPause(0);
  std::string data = "00 11 22 " + ImageHex(kMenu);
  // The announced length covers the three bytes ahead of the image as well, and the session has to
  // look for the image within what it receives.
  std::uint32_t len = static_cast<std::uint32_t>(Hex(data).size());
  Reply(ModelReply("QA-210"));
  Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00");
  Reply(data);
  ASSERT_TRUE(session.FetchMenu());
  EXPECT_EQ(qv::ReadWholeFile(menuFile()).value(), kMenu);
  EXPECT_EQ(lib.writes.size(), 2u);  // the third exchange only reads
  // The separate read asks for exactly the announced number of bytes.
  EXPECT_EQ(lib.readCalls.back().count, static_cast<int>(len));
}

// script queues the replies of one failing download. printerInfo is the name expected in the
// per-printer file afterwards, which shows how far the download got.
struct DownloadFault {
  const char* name;
  std::function<void(SessionDownload&)> script;
  const char* printerInfo;
};

TEST_F(SessionDownload, EveryFailureLeavesNoMenuFile) {
  const std::string image = ImageHex(kMenu);
  const std::uint32_t len = static_cast<std::uint32_t>(image.size() / 2);
  std::string damaged = image;
  // Changes bytes 20 to 29 of the image. Every digit is certain to differ, since 0 becomes 1 and
  // anything else becomes 0.
  for (std::size_t i = 40; i < 60 && i < damaged.size(); ++i) damaged[i] = damaged[i] == '0' ? '1' : '0';
  // Characters 8 to 15 are bytes 4 to 7 of the image, its size with the lowest byte first: FF FF
  // 00 00 announces 65535 and 00 00 00 02 announces 33554432.
  std::string lying = image.substr(0, 8) + "FF FF 00 00" + image.substr(16);   // size far above the data
  std::string huge = image.substr(0, 8) + "00 00 00 02" + image.substr(16);    // 32 MiB announced
  // The cases follow the download from the model query to the unpacking. The name is stored as
  // soon as the model reply is accepted, so later failures still leave it. In the first two cases
  // the file exists without a name, because the exchange has already recorded its count there.
  // Scripts that capture the local image texts run while these are still alive.
  const DownloadFault cases[] = {
      {"no answer to the model query", [](SessionDownload&) {}, "<absent>"},
      {"wrong CRC", [](SessionDownload& t) { t.Reply(t.ModelReply("QA-210", false)); }, "<absent>"},
      {"no answer to the menu query", [](SessionDownload& t) { t.Reply(t.ModelReply("QA-210")); }, "QA-210"},
      {"menu reply too short", [](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03 00 00"); }, "QA"},
      {"menu reply without its head", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 04" + Le32Hex(len) + " 00 00 " + image); }, "QA"},
      {"length 0", [](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03 00 00 00 00 00 00 51 56 01 00"); }, "QA"},
      {"separate read of another length", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len + 5) + " 00 00"); t.Reply(image); }, "QA"},
      {"announced length above the buffer", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(40000) + " 00 00"); t.lib.endlessData = false; }, "QA"},
      {"no image magic", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(4) + " 00 00 00 00 00 00"); }, "QA"},
      {"damaged image", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + damaged); }, "QA"},
      {"image lies about its size", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + lying); }, "QA"},
      {"image announces 32 MiB", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + huge); }, "QA"},
      {"image truncated", [&](SessionDownload& t) { t.Reply(t.ModelReply("QA")); t.Reply("1B 1D 1E 06 03" + Le32Hex(len) + " 00 00 " + image.substr(0, image.size() / 2)); }, "QA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load("[GlobalSettings]\nMenuVersion=1\n");
    session.SetMenuSeparateReadPause(0);
    lib.reads.clear();
    // Otherwise the name stored by the case before would still be found.
    fs::remove(session.PrinterIni());
    // A menu file is put there on purpose: failing must remove it, not merely avoid writing one.
    std::ofstream(menuFile()) << "left by an earlier run";
    c.script(*this);
    EXPECT_FALSE(session.FetchMenu());
    EXPECT_FALSE(fs::exists(menuFile()));
    EXPECT_EQ(PrinterInfo(), c.printerInfo);
  }
}

TEST_F(SessionDownload, ModelNameIsCutAt32BytesAndAtItsFirstZero) {
  Load("[GlobalSettings]\nMenuVersion=1\n");
  // The reply states the full length of 40, and the session keeps the first 32 bytes. No menu
  // reply follows, so the fetch fails, but the name is set by then.
  Reply(ModelReply(std::string(40, 'Q')));
  session.FetchMenu();
  EXPECT_EQ(session.PrinterModelName(), std::string(32, 'Q'));
  lib.reads.clear();
  // The length 5 is given explicitly, because a string built from the literal alone would end at
  // the zero and never send the bytes after it.
  Reply(ModelReply(std::string("QA\0XY", 5)));
  session.FetchMenu();
  EXPECT_EQ(session.PrinterModelName(), "QA");
}

TEST_F(SessionDownload, WaitingWindowIsClosedOnEveryPath) {
  struct Window : qv::IWaitingWindow {
    explicit Window(std::vector<std::string>& log) : log(log) {}
    void Show() override { log.push_back("show"); }
    void Succeeded() override { log.push_back("ok"); }
    void Close() override { log.push_back("close"); }
    // A reference to the test's own log, so the entries remain after the session has destroyed the
    // window.
    std::vector<std::string>& log;
  };
  std::vector<std::string> log;
  // Each fetch asks for a new window, and all of them write to the same log, which gives the order
  // across both fetches.
  frontEnd.newWaitingWindow = [&log] { return std::make_unique<Window>(log); };
  Load("[GlobalSettings]\nMenuVersion=1\n");
  EXPECT_FALSE(session.FetchMenu());
  std::string image = ImageHex(kMenu);
  Reply(ModelReply("QA-210"));
  Reply("1B 1D 1E 06 03" + Le32Hex(static_cast<std::uint32_t>(image.size() / 2)) + " 00 00 " + image);
  EXPECT_TRUE(session.FetchMenu());
  // The failed fetch goes from show straight to close. The good one reports success in between,
  // while the window is still open.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "close", "show", "ok", "close"}));
}

}  // namespace
