// The printer link in one process, for real: the port library binding
// (libvxr_rw.so beside this test), the worker and the session's exchanges,
// the direct writes and port discovery, against the simulator and a private
// CUPS server.
#include "DirectWrites.h"
#include "GlobalStrings.h"
#include "PortDiscovery.h"
#include "PortLibrary.h"
#include "PrinterSession.h"
#include "RecordingFrontEnd.h"
#include "ScopedEnv.h"
#include "SetCommand.h"
#include "SimulatedPrinters.h"
#include "MenuModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

namespace {

// Drives a real PrinterSession against a simulated printer that is reachable both over its USB
// link and through a CUPS network queue. SetUp starts the simulator, adds the second queue and
// gives the session a sample menu; most tests then call OnUsbLink, which has to find the route
// before items are read. Settings are sent as composed commands and read back from the printer, so
// a test passes when the simulator really took the value over. The front end records messages and
// blocks during an exchange, which keeps a test on a single line of control.
class SessionLink : public ::testing::Test {
 protected:
  void SetUp() override {
    language.emplace("en_US.UTF-8");
    qv::LoadGlobalStrings("RESSTRING");
    printers.emplace();
    printer = &printers->Add("QA-210", "VQ0002", {}, true);
    // A fatal failure here skips the test body but not TearDown, which therefore has to cope with
    // a session that was never created.
    ASSERT_TRUE(printers->Start(*printer)) << printer->sim.Error();
    printers->Cups().AddQueue("QA-210-NET", "socket://127.0.0.1:" + std::to_string(printer->tcpPort));
    session.emplace("QA-210", frontEnd);
    ASSERT_TRUE(session->SetFiles(printers->File("QA-210"), QV_SAMPLE_MENU));
    qv::MenuModel model;
    model.LoadAllFromFile(QV_SAMPLE_MENU);
    session->Model() = std::move(model);
  }
  void TearDown() override {
    // The session goes first because it talks to the simulator, and the queue is removed while the
    // CUPS server, owned by printers, is still there.
    session.reset();
    printers->Cups().RemoveQueue("QA-210-NET");
    printers.reset();
    language.reset();
  }
  qv::MenuModel& Model() { return session->Model(); }
  // The queue's printer found on its USB link, as the program finds it.
  bool OnUsbLink() {
    const qv::PrinterSession::PortState state = session->QueryPort();
    EXPECT_TRUE(state.known);
    EXPECT_TRUE(state.online);
    EXPECT_EQ(state.port.substr(0, 3), "USB");
    // FindRoute gives a reason when it fails and nothing when it succeeds. The checks before it
    // just record a failure; the returned value is what lets a caller stop with ASSERT_TRUE.
    if (const auto why = session->FindRoute()) {
      ADD_FAILURE() << *why;
      return false;
    }
    EXPECT_EQ(session->RouteKey(), "usb");
    EXPECT_TRUE(session->CanRead());
    return session->RouteKey() == "usb";
  }
  std::int32_t ReadItem(std::uint8_t page, std::int32_t item) {
    // A failed read marks the test as failed and yields -77, so the caller carries on with a
    // number instead of an empty optional.
    const std::optional<std::int32_t> v = session->ReadItem(page, item);
    EXPECT_TRUE(v.has_value()) << qv::LinkFaultKey(session->LastFault());
    return v.value_or(-77);
  }

  std::optional<qv::test::ScopedLanguage> language;
  std::optional<qvtest::SimulatedPrinters> printers;
  qvtest::SimulatedPrinters::Printer* printer = nullptr;
  qvtest::RecordingFrontEnd frontEnd;
  std::optional<qv::PrinterSession> session;
};

TEST_F(SessionLink, PortLibraryIsLoadedAndListsTheVirtualPrinter) {
  std::vector<std::string> display, files;
  EXPECT_EQ(qv::EnumUSBPrinters(qv::GetPortLibrary(), display, files, " - "), 1);
  ASSERT_EQ(display.size(), 1u);
  EXPECT_EQ(display[0].substr(0, 17), "QuorvantQA-210 - ");
  // The socket of the simulator takes the place of the device file. The 17 characters above are
  // maker, model and the separator passed in: 8 + 6 + 3.
  EXPECT_EQ(files[0], printer->socket);
  EXPECT_EQ(qv::PortLibraryLoadError(), "");
  EXPECT_TRUE(OnUsbLink());
  EXPECT_NE(session->RouteText().find(session->Port()), std::string::npos) << session->RouteText();
}

TEST_F(SessionLink, SetThroughUsbAndReadBack) {
  ASSERT_TRUE(OnUsbLink());
  qv::MenuItem item;
  Model().GetItem(100, 1, item);  // form length, two value bytes
  ASSERT_EQ(item.nParameterByte, 2u);
  std::int32_t value = item.Rule->RuleValue.back();
  // If the printer already held this value, the read after the command would prove nothing.
  EXPECT_NE(ReadItem(100, 1), value);
  EXPECT_TRUE(session->Send(qv::HexStrToBytes(qv::ComposeSetItemCommand(Model().GlobalInfos(), item, value))));
  EXPECT_EQ(ReadItem(100, 1), value);
  // The whole page agrees.
  ASSERT_TRUE(session->ReadPage(100));
  // The item has to be fetched again, since the one from the start of the test was filled before
  // the page was read.
  Model().GetItem(100, 1, item);
  EXPECT_EQ(item.ValueCurrent, value);
  EXPECT_TRUE(frontEnd.texts.empty());
}

TEST_F(SessionLink, GroupCommandSetsSeveralItemsInOneWrite) {
  ASSERT_TRUE(OnUsbLink());
  std::vector<qv::GroupChoice> choices;
  for (std::int32_t i = 0; i < Model().GetItemLength(191); ++i) {
    qv::GroupChoice c;
    Model().GetItem(191, i, c.item);
    // Three-byte items keep an empty value, which leaves them out of the command, and the
    // comparison below skips them. Choices are pushed in item order, so the same index serves both
    // loops.
    if (c.item.nParameterByte != 3) c.value = c.item.Rule->RuleValue.back();
    choices.push_back(c);
  }
  EXPECT_TRUE(session->Send(qv::HexStrToBytes(qv::ComposeSetGroupCommand(Model().GlobalInfos(), choices))));
  ASSERT_TRUE(session->ReadPage(191));
  for (std::int32_t i = 0; i < Model().GetItemLength(191); ++i) {
    qv::MenuItem it;
    Model().GetItem(191, i, it);
    if (choices[i].value) {
      EXPECT_EQ(it.ValueCurrent, *choices[i].value) << i;
    }
  }
}

TEST_F(SessionLink, RawJobThroughCupsReachesThePrinter) {
  ASSERT_TRUE(OnUsbLink());
  qv::MenuItem item;
  Model().GetItem(100, 0, item);
  std::int32_t value = item.Rule->RuleValue.back();
  ASSERT_NE(ReadItem(100, 0), value);
  // A second session sends through the network queue while the first one keeps reading over USB.
  // Both end at the same simulated printer, so the change made by one is visible to the other.
  qv::PrinterSession network("QA-210-NET", frontEnd);
  EXPECT_TRUE(network.SendRaw(qv::HexStrToBytes(qv::ComposeSetItemCommand(Model().GlobalInfos(), item, value))));
  // CUPS delivers the job on its own time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Asks every 200 ms for up to 20 seconds. A poll that gets no answer already fails the test
  // through ReadItem, even if a later one brings the value.
  while (ReadItem(100, 0) != value && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadItem(100, 0), value);
}

TEST_F(SessionLink, CardRecordsThroughWriteAndRead) {
  // An enter command, one setting with the value 03 80 and a save command, sent as a single write.
  const qv::Bytes set = qv::HexStrToBytes("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 04 13 03 80 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F");
  EXPECT_TRUE(session->WritePrinter(set));
  const std::optional<qv::CardSettings> card = session->ReadCardSettings(true);
  ASSERT_TRUE(card.has_value()) << qv::LinkFaultKey(session->LastFault());
  EXPECT_EQ(card->topOfForm.value_or(0), -3);  // 03 80: -3/60 inch
}

TEST_F(SessionLink, PrinterThatStopsListeningFailsWithinItsTimeOuts) {
  ASSERT_TRUE(OnUsbLink());
  // Stopped after the route was found, so the fault arises in the exchange itself and not in the
  // search for a port.
  printer->sim.Stop(SIGTERM);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(session->ReadItem(100, 0), std::nullopt);
  EXPECT_NE(session->LastFault(), qv::LinkFault::None);
  EXPECT_FALSE(session->LastExchangeSucceeded());
  EXPECT_FALSE(session->Send({0x1B}));
  EXPECT_NE(session->LastFault(), qv::LinkFault::None);
  // The limit covers the failed read and the failed write together, as the clock started before
  // both.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
