// The printer link in one process, for real: the port library binding
// (libvxr_rw.so beside this test), the worker and the exchange, the direct
// writes and port discovery, against the simulator and a private CUPS
// server.
#include "CupsServer.h"
#include "DirectWrites.h"
#include "PortDiscovery.h"
#include "PortLibrary.h"
#include "PortNames.h"
#include "ScopedEnv.h"
#include "SetCommand.h"
#include "SharedState.h"
#include "SimHarness.h"
#include "TSchemeOptions2.h"
#include "GlobalStrings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <list>
#include <thread>

using qv::test::CupsServer;
using qv::test::ScopedEnv;

namespace {

constexpr const char* kDeviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0002;";

// One simulated printer reached by two roads, a virtual USB port and a TCP port, each with a CUPS
// queue of its own. A value written by either road can thus be read back over USB to prove that it
// arrived. Each test gets a fresh simulator, directory and model.
class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    cups = &CupsServer::Shared();
    socket = dir.File("printer.sock");
    // Picked before the simulator starts, because its --tcp argument and the URI of QA-210-NET
    // must name the same port.
    tcpPort = simtest::FreeTcpPort();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(dir.File("virtual.ini")) << "[One]\nSocket=" << socket << "\nDeviceID=" << kDeviceId << "\n";
    env.emplace_back("VXR_RW_VIRTUAL", dir.File("virtual.ini"));
    env.emplace_back("QV_USB_PORTS_FILE", dir.File("usb-ports.ini"));
    env.emplace_back("LANG", "en_US.UTF-8");
    qv::LoadGlobalStrings("RESSTRING");
    ASSERT_TRUE(sim.Start({"--socket", socket, "--menu", QV_SAMPLE_MENU, "--tcp", std::to_string(tcpPort),
                           "--log", dir.File("sim.log")}))
        << sim.Error();
    cups->AddQueue("QA-210", qv::MakeUsbDeviceUri(kDeviceId, "VQ0002"));
    cups->AddQueue("QA-210-NET", "socket://127.0.0.1:" + std::to_string(tcpPort));
    qv::ResetSharedState();
    qv::g_strPrinterName = "QA-210";
    qv::g_strPrinterIni = dir.File("QA-210.ini");
    model.LoadAllFromFile(QV_SAMPLE_MENU);
    // Points into the fixture, so it is valid only while this test's object lives.
    qv::g_SchemeOptions = &model;
  }
  void TearDown() override {
    // The server is shared between tests, so the queues must go before the next SetUp adds the
    // same names.
    cups->RemoveQueue("QA-210");
    cups->RemoveQueue("QA-210-NET");
    qv::ResetSharedState();
    while (!env.empty()) env.pop_back();
  }
  int UsbNumber() {
    std::string port;
    bool online = false;
    EXPECT_TRUE(qv::GetPrinterPort("QA-210", port, online));
    EXPECT_TRUE(online);
    EXPECT_EQ(port.substr(0, 3), "USB");
    return qv::GetUSBPrinterIndex(port);
  }
  // The item to read is passed through the globals g_iPage and g_iCurrentItem, so both are set
  // before the call. A failed read is recorded without stopping the test; the starting -77 makes
  // an untouched result easy to tell.
  std::int32_t ReadItem(int printer, std::uint8_t page, std::int32_t item) {
    qv::g_iPage = page;
    qv::g_iCurrentItem = item;
    std::int32_t v = -77;
    EXPECT_TRUE(model.GetItemValueFromUSBPrinter(printer, v));
    return v;
  }

  // Declared first and so destroyed last, after sim, whose socket and log lie in this directory.
  qv::test::TempDir dir;
  std::string socket;
  int tcpPort = 0;
  CupsServer* cups = nullptr;
  std::list<ScopedEnv> env;
  simtest::SimProcess sim;
  qv::TSchemeOptions2 model;
};

TEST_F(Link, PortLibraryIsLoadedAndListsTheVirtualPrinter) {
  std::vector<std::string> display, files;
  EXPECT_EQ(qv::EnumUSBPrinters(display, files, " - "), 1);
  ASSERT_EQ(display.size(), 1u);
  // MFG and MDL of kDeviceId run together, then the separator passed in: 8 + 6 + 3 = 17
  // characters.
  EXPECT_EQ(display[0].substr(0, 17), "QuorvantQA-210 - ");
  EXPECT_EQ(files[0], socket);
  EXPECT_EQ(qv::PortLibraryLoadError(), "");
  EXPECT_EQ(UsbNumber(), 0);
}

TEST_F(Link, SetThroughUsbAndReadBack) {
  int printer = UsbNumber();
  qv::TSettingItem item;
  model.GetItem(100, 1, item);  // form length, two value bytes
  ASSERT_EQ(item.nParameterByte, 2u);
  std::int32_t value = item.RuleValues->RuleValue.back();
  // Had the printer held this value already, the match after the write would prove nothing.
  EXPECT_NE(ReadItem(printer, 100, 1), value);
  EXPECT_TRUE(qv::SendToUSBPrinter(qv::HexStrToBytes(qv::ComposeSetItemCommand(model.GlobalInfos(), item, value)),
                                   printer));
  EXPECT_EQ(ReadItem(printer, 100, 1), value);
  // The whole page agrees.
  ASSERT_TRUE(model.GetPrinterValues_ForPage(printer, 100));
  // Fetched again after the page read, to compare what the model holds now.
  model.GetItem(100, 1, item);
  EXPECT_EQ(item.ValueCurrent, value);
}

TEST_F(Link, GroupCommandSetsSeveralItemsInOneWrite) {
  int printer = UsbNumber();
  std::vector<qv::TGroupChoice> choices;
  for (std::int32_t i = 0; i < model.GetItemLength(191); ++i) {
    qv::TGroupChoice c;
    model.GetItem(191, i, c.item);
    // Items with three parameter bytes keep an empty value, and the check at the end skips them.
    // They are still pushed, so choices[i] stays item i of the page.
    if (c.item.nParameterByte != 3) c.value = c.item.RuleValues->RuleValue.back();
    choices.push_back(c);
  }
  EXPECT_TRUE(qv::SendToUSBPrinter(qv::HexStrToBytes(qv::ComposeSetGroupCommand(model.GlobalInfos(), choices)),
                                   printer));
  ASSERT_TRUE(model.GetPrinterValues_ForPage(printer, 191));
  for (std::int32_t i = 0; i < model.GetItemLength(191); ++i) {
    qv::TSettingItem it;
    model.GetItem(191, i, it);
    if (choices[i].value) {
      EXPECT_EQ(it.ValueCurrent, *choices[i].value) << i;
    }
  }
}

TEST_F(Link, RawJobThroughCupsReachesThePrinter) {
  int printer = UsbNumber();
  qv::TSettingItem item;
  model.GetItem(100, 0, item);
  std::int32_t value = item.RuleValues->RuleValue.back();
  ASSERT_NE(ReadItem(printer, 100, 0), value);
  EXPECT_TRUE(qv::SendRawToPrinter("QA-210-NET", qv::HexStrToBytes(qv::ComposeSetItemCommand(model.GlobalInfos(), item, value)),
                                   "Printer setting job"));
  // CUPS delivers the job on its own time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls over USB while the job travels over TCP, for up to 20 seconds. The loop ends alike on
  // success and on time-out, so the check after it decides.
  while (ReadItem(printer, 100, 0) != value && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadItem(printer, 100, 0), value);
}

TEST_F(Link, CardRecordsThroughWriteAndRead) {
  const std::uint8_t set[] = {0x1B, 0x1D, 0x1E, 0x05, 0x01, 0x1B, 0x1D, 0x1F, 0x1B, 0x1D, 0x1E, 0x04, 0x13,
                              0x03, 0x80, 0x1B, 0x1D, 0x1F, 0x1B, 0x1D, 0x1E, 0x05, 0x02, 0x1B, 0x1D, 0x1F};
  EXPECT_TRUE(model.WritePrinter(set, sizeof set));
  const std::uint8_t read[] = {0x1B, 0x1D, 0x1E, 0x05, 0x03, 0x04, 0x4B, 0x0A, 0x0F, 0x4D, 0x1B, 0x1D, 0x1F};
  std::uint8_t reply[512] = {};
  std::int32_t n = 512;
  ASSERT_TRUE(model.WriteAndReadPrinter(read, sizeof read, reply, 511, n, false));
  ASSERT_GE(n, 20);
  // The same two bytes, 0x03 0x80, that set carried.
  EXPECT_EQ(reply[8], 0x03);  // top of form -3/60 inch
  EXPECT_EQ(reply[9], 0x80);
}

TEST_F(Link, PrinterThatStopsListeningFailsWithinItsTimeOuts) {
  int printer = UsbNumber();
  sim.Stop(SIGTERM);
  auto start = std::chrono::steady_clock::now();
  std::int32_t v = -77;
  qv::g_iPage = 100;
  EXPECT_FALSE(model.GetItemValueFromUSBPrinter(printer, v));
  EXPECT_EQ(v, -77);
  EXPECT_FALSE(qv::SendToUSBPrinter({0x1B}, printer));
  // The limit covers both failed calls together, the read and the write.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
