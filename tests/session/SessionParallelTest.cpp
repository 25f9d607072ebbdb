// Two printers at once, each with a session of its own working on a thread
// of its own, as qvctl checking several printers does: every printer gets
// exactly its own commands and gives its own values, the sessions keep their
// files apart, and a printer that fails leaves the other's session as it
// would have been alone.
#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "ProfileFile.h"
#include "RecordingFrontEnd.h"
#include "ScopedEnv.h"
#include "SetCommand.h"
#include "SimulatedPrinters.h"
#include "MenuModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kBase = qv::kPageBase;
constexpr std::int32_t kFormLength = 1;  // the base page's second item: two value bytes

// Reading the base page: the count and its codes 21 to 2F.
const std::string kBasePageRead = "1B 1D 1E 05 03 0F 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 1B 1D 1F";
// Reading the form length alone.
const std::string kFormLengthRead = "1B 1D 1E 05 03 01 22 1B 1D 1F";

// What one session did.
struct SessionWork {
  std::string failure;  // why it could not open, or what it threw
  bool pageRead = false;
  std::vector<std::int32_t> page;
  std::string setCommand;  // as the printer's log shows it
  bool sent = false;
  bool readBack = false;
  std::int32_t value = -77;
};

// As a window or qvctl works with its printer: open the session, read the
// base page, set the form length to `value` and read it back.
void Work(qv::PrinterSession& session, std::int32_t value, std::latch& start, SessionWork& w) {
  start.arrive_and_wait();
  try {
    if (auto why = session.Open()) {
      w.failure = *why;
      return;
    }
    w.pageRead = session.ReadPage(kBase);
    for (std::int32_t i = 0; i < session.Model().GetItemLength(kBase); ++i)
      w.page.push_back(session.Current(kBase, i));
    qv::MenuItem item;
    session.Model().GetItem(kBase, kFormLength, item);
    const qv::Bytes command =
        qv::HexStrToBytes(qv::ComposeSetItemCommand(session.Model().GlobalInfos(), item, value));
    w.setCommand = simtest::ToHex(std::string(command.begin(), command.end()));
    w.sent = session.Send(command);
    session.PauseBeforeRead();
    const std::optional<std::int32_t> back = session.ReadItem(kBase, kFormLength);
    w.readBack = back.has_value();
    if (back) w.value = *back;
  } catch (const std::exception& e) {
    w.failure = e.what();
  }
}

// The base page's values of a printer that answers from `menu` and was
// never set.
std::vector<std::int32_t> DefaultsOf(const std::string& menu) {
  qv::MenuModel model;
  model.LoadAllFromFile(menu);
  std::vector<std::int32_t> values;
  for (std::int32_t i = 0; i < model.GetItemLength(kBase); ++i) {
    qv::MenuItem item;
    model.GetItem(kBase, i, item);
    values.push_back(item.ValueDefault);
  }
  return values;
}

std::string Ini(const std::string& path, const char* key) {
  auto f = qv::ProfileFile::Load(path);
  return f ? f->ReadString("ReadPrinter", key, "<absent>") : "<no file>";
}

class SessionParallel : public ::testing::Test {
 protected:
  void SetUp() override {
    language.emplace("en_US.UTF-8");
    qv::LoadGlobalStrings("RESSTRING");
    printers.emplace();
    a = &printers->Add("QA-210-A", "VQ00A1");
    b = &printers->Add("QA-210-B", "VQ00B2", qvtest::SampleMenuWithOtherDefault());
    ASSERT_TRUE(printers->Start(*a)) << a->sim.Error();
    ASSERT_TRUE(printers->Start(*b)) << b->sim.Error();
    ASSERT_NE(DefaultsOf(a->menu), DefaultsOf(b->menu));
    // Each printer gets a form length of its own, neither its start value.
    qv::MenuModel model;
    model.LoadAllFromFile(a->menu);
    qv::MenuItem item;
    model.GetItem(kBase, kFormLength, item);
    const std::vector<std::int32_t>& values = item.Rule->RuleValue;
    ASSERT_GE(values.size(), 3u);
    valueA = values.back();
    valueB = values[values.size() - 2];
    ASSERT_NE(valueA, item.ValueDefault);
    ASSERT_NE(valueB, item.ValueDefault);
  }
  void TearDown() override {
    printers.reset();
    language.reset();
  }

  // Both sessions at once, each on a thread of its own.
  void RunBoth() {
    std::latch start(2);
    std::thread ta(Work, std::ref(sessionA), valueA, std::ref(start), std::ref(workA));
    std::thread tb(Work, std::ref(sessionB), valueB, std::ref(start), std::ref(workB));
    ta.join();
    tb.join();
  }

  // Session A did its work as it would have alone.
  void ExpectPrinterAServed() {
    EXPECT_EQ(workA.failure, "");
    EXPECT_TRUE(workA.pageRead);
    EXPECT_EQ(workA.page, DefaultsOf(a->menu));
    EXPECT_TRUE(workA.sent);
    EXPECT_TRUE(workA.readBack);
    EXPECT_EQ(workA.value, valueA);
    EXPECT_EQ(printers->Received(*a), (std::vector<std::string>{kBasePageRead, workA.setCommand, kFormLengthRead}));
    EXPECT_EQ(Ini(sessionA.PrinterIni(), "Count"), "2");
    EXPECT_EQ(Ini(sessionA.PrinterIni(), "Last"), "-1");
    EXPECT_EQ(sessionA.ReadCount(), 2);
    EXPECT_TRUE(sessionA.LastExchangeSucceeded());
    EXPECT_TRUE(frontEndA.texts.empty()) << frontEndA.texts.front();
  }

  // The files of both sessions: apart, and named for their own printers.
  void ExpectFilesApart() {
    EXPECT_NE(sessionA.WorkFileBase(), sessionB.WorkFileBase());
    EXPECT_NE(sessionA.PrinterIni(), sessionB.PrinterIni());
    EXPECT_EQ(fs::path(sessionA.WorkFileBase()).filename().string(), "QA-210-A");
    EXPECT_EQ(fs::path(sessionB.WorkFileBase()).filename().string(), "QA-210-B");
    for (const auto& entry : fs::directory_iterator(printers->WorkDir())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.rfind("QA-210-A.", 0) == 0 || name.rfind("QA-210-B.", 0) == 0) << name;
    }
  }

  std::optional<qv::test::ScopedLanguage> language;
  std::optional<qvtest::SimulatedPrinters> printers;
  qvtest::SimulatedPrinters::Printer* a = nullptr;
  qvtest::SimulatedPrinters::Printer* b = nullptr;
  std::int32_t valueA = 0, valueB = 0;
  qvtest::RecordingFrontEnd frontEndA, frontEndB;
  qv::PrinterSession sessionA{"QA-210-A", frontEndA};
  qv::PrinterSession sessionB{"QA-210-B", frontEndB};
  SessionWork workA, workB;
};

TEST_F(SessionParallel, EachPrinterGetsItsOwnCommandsAndGivesItsOwnValues) {
  RunBoth();
  ExpectPrinterAServed();

  EXPECT_EQ(workB.failure, "");
  EXPECT_TRUE(workB.pageRead);
  EXPECT_EQ(workB.page, DefaultsOf(b->menu));
  EXPECT_TRUE(workB.sent);
  EXPECT_TRUE(workB.readBack);
  EXPECT_EQ(workB.value, valueB);
  EXPECT_NE(workA.setCommand, workB.setCommand);
  EXPECT_EQ(printers->Received(*b), (std::vector<std::string>{kBasePageRead, workB.setCommand, kFormLengthRead}));
  EXPECT_EQ(Ini(sessionB.PrinterIni(), "Count"), "2");
  EXPECT_EQ(Ini(sessionB.PrinterIni(), "Last"), "-1");
  EXPECT_EQ(sessionB.ReadCount(), 2);
  EXPECT_TRUE(frontEndB.texts.empty()) << frontEndB.texts.front();
  ExpectFilesApart();
}

TEST_F(SessionParallel, APrinterThatFailsLeavesTheOtherUntouched) {
  b->sim.Stop(SIGTERM);
  RunBoth();
  ExpectPrinterAServed();

  // The queue and its port are there, the printer does not answer.
  EXPECT_EQ(workB.failure, "");
  EXPECT_FALSE(workB.pageRead);
  EXPECT_FALSE(workB.sent);
  EXPECT_FALSE(workB.readBack);
  EXPECT_EQ(workB.value, -77);
  EXPECT_FALSE(sessionB.LastExchangeSucceeded());
  EXPECT_EQ(Ini(sessionB.PrinterIni(), "Count"), "<no file>");
  EXPECT_EQ(printers->Received(*b), std::vector<std::string>{});
  ExpectFilesApart();
}

}  // namespace
