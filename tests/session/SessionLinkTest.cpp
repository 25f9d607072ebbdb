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

class SessionLink : public ::testing::Test {
 protected:
  void SetUp() override {
    language.emplace("en_US.UTF-8");
    qv::LoadGlobalStrings("RESSTRING");
    printers.emplace();
    printer = &printers->Add("QA-210", "VQ0002", {}, true);
    ASSERT_TRUE(printers->Start(*printer)) << printer->sim.Error();
    printers->Cups().AddQueue("QA-210-NET", "socket://127.0.0.1:" + std::to_string(printer->tcpPort));
    session.emplace("QA-210", frontEnd);
    ASSERT_TRUE(session->SetFiles(printers->File("QA-210"), QV_SAMPLE_MENU));
    qv::MenuModel model;
    model.LoadAllFromFile(QV_SAMPLE_MENU);
    session->Model() = std::move(model);
  }
  void TearDown() override {
    session.reset();
    printers->Cups().RemoveQueue("QA-210-NET");
    printers.reset();
    language.reset();
  }
  qv::MenuModel& Model() { return session->Model(); }
  int UsbNumber() {
    const qv::PrinterSession::PortState state = session->QueryPort();
    EXPECT_TRUE(state.known);
    EXPECT_TRUE(state.online);
    EXPECT_EQ(state.port.substr(0, 3), "USB");
    return session->UsbPrinterOf(state.port);
  }
  std::int32_t ReadItem(int usbPrinter, std::uint8_t page, std::int32_t item) {
    std::int32_t v = -77;
    EXPECT_TRUE(session->ReadItemValue(usbPrinter, page, item, v));
    return v;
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
  EXPECT_EQ(files[0], printer->socket);
  EXPECT_EQ(qv::PortLibraryLoadError(), "");
  EXPECT_EQ(UsbNumber(), 0);
}

TEST_F(SessionLink, SetThroughUsbAndReadBack) {
  int usbPrinter = UsbNumber();
  qv::MenuItem item;
  Model().GetItem(100, 1, item);  // form length, two value bytes
  ASSERT_EQ(item.nParameterByte, 2u);
  std::int32_t value = item.Rule->RuleValue.back();
  EXPECT_NE(ReadItem(usbPrinter, 100, 1), value);
  EXPECT_TRUE(session->SendToUsb(qv::HexStrToBytes(qv::ComposeSetItemCommand(Model().GlobalInfos(), item, value)),
                                 usbPrinter));
  EXPECT_EQ(ReadItem(usbPrinter, 100, 1), value);
  // The whole page agrees.
  ASSERT_TRUE(session->ReadPageValues(usbPrinter, 100));
  Model().GetItem(100, 1, item);
  EXPECT_EQ(item.ValueCurrent, value);
  EXPECT_TRUE(frontEnd.texts.empty());
}

TEST_F(SessionLink, GroupCommandSetsSeveralItemsInOneWrite) {
  int usbPrinter = UsbNumber();
  std::vector<qv::GroupChoice> choices;
  for (std::int32_t i = 0; i < Model().GetItemLength(191); ++i) {
    qv::GroupChoice c;
    Model().GetItem(191, i, c.item);
    if (c.item.nParameterByte != 3) c.value = c.item.Rule->RuleValue.back();
    choices.push_back(c);
  }
  EXPECT_TRUE(session->SendToUsb(qv::HexStrToBytes(qv::ComposeSetGroupCommand(Model().GlobalInfos(), choices)),
                                 usbPrinter));
  ASSERT_TRUE(session->ReadPageValues(usbPrinter, 191));
  for (std::int32_t i = 0; i < Model().GetItemLength(191); ++i) {
    qv::MenuItem it;
    Model().GetItem(191, i, it);
    if (choices[i].value) {
      EXPECT_EQ(it.ValueCurrent, *choices[i].value) << i;
    }
  }
}

TEST_F(SessionLink, RawJobThroughCupsReachesThePrinter) {
  int usbPrinter = UsbNumber();
  qv::MenuItem item;
  Model().GetItem(100, 0, item);
  std::int32_t value = item.Rule->RuleValue.back();
  ASSERT_NE(ReadItem(usbPrinter, 100, 0), value);
  qv::PrinterSession network("QA-210-NET", frontEnd);
  EXPECT_TRUE(network.SendRaw(qv::HexStrToBytes(qv::ComposeSetItemCommand(Model().GlobalInfos(), item, value))));
  // CUPS delivers the job on its own time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadItem(usbPrinter, 100, 0) != value && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadItem(usbPrinter, 100, 0), value);
}

TEST_F(SessionLink, CardRecordsThroughWriteAndRead) {
  const qv::Bytes set = qv::HexStrToBytes("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 04 13 03 80 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F");
  EXPECT_TRUE(session->WritePrinter(set));
  const qv::Bytes read = qv::HexStrToBytes("1B 1D 1E 05 03 04 4B 0A 0F 4D 1B 1D 1F");
  std::uint8_t reply[512] = {};
  std::int32_t n = 512;
  ASSERT_TRUE(session->WriteAndReadPrinter(read, reply, 511, n, false));
  ASSERT_GE(n, 20);
  EXPECT_EQ(reply[8], 0x03);  // top of form -3/60 inch
  EXPECT_EQ(reply[9], 0x80);
}

TEST_F(SessionLink, PrinterThatStopsListeningFailsWithinItsTimeOuts) {
  int usbPrinter = UsbNumber();
  printer->sim.Stop(SIGTERM);
  auto start = std::chrono::steady_clock::now();
  std::int32_t v = -77;
  EXPECT_FALSE(session->ReadItemValue(usbPrinter, 100, 0, v));
  EXPECT_EQ(v, -77);
  EXPECT_FALSE(session->LastExchangeSucceeded());
  EXPECT_FALSE(session->SendToUsb({0x1B}, usbPrinter));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
