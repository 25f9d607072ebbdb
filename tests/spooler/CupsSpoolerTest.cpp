// The spooler layer against a CUPS server private to this test process:
// ports and online state of queues, the driver's menu file, and RAW jobs that
// a loopback listener receives as a network printer would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CupsServer.h"
#include "DirectWrites.h"
#include "DriverSettings.h"
#include "LoopbackListener.h"
#include "PortDiscovery.h"
#include "ScopedEnv.h"
#include "Spooler.h"

namespace {

using qv::test::CupsServer;
using qv::test::ScopedEnv;
using Bytes = std::vector<std::uint8_t>;

// Fixture for the tests that need a running server. They all use the one server from Shared(), so
// a queue that a test adds can still be there when a later test runs; checks on whole lists of
// queues must allow for that.
class CupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cups = &CupsServer::Shared();
    // USB port numbers are given out afresh for each test.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterized test holds a slash, as in PortComesFromTheDeviceUri/QA210_USB.
    // Left in, it would turn the part before it into a directory of the path below, so it becomes
    // PortComesFromTheDeviceUri_QA210_USB.
    for (char& c : name)
      if (c == '/') c = '_';
    m_usbPorts.emplace("QV_USB_PORTS_FILE", m_cups->Dir() + "/home/usb-ports-" + name + ".ini");
  }
  CupsServer& Cups() { return *m_cups; }

 private:
  CupsServer* m_cups = nullptr;
  // Optional because the value needs the test's name, which SetUp works out. gtest makes a new
  // fixture object for each test, so the setting ends with the test.
  std::optional<ScopedEnv> m_usbPorts;
};

// ---- GetPrinterPort --------------------------------------------------------

struct PortCase {
  // Also the last part of the test's name, where gtest accepts only letters, digits and
  // underscores: QA210_USB will do, QA-210 would not.
  const char* queue;
  const char* uri;
  const char* port;
};

// gtest finds this by its name and signature. Without it a failure would show the struct as raw
// bytes, which for three pointers tell nothing.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.uri; }

class PrinterPortTest : public CupsTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PrinterPortTest, PortComesFromTheDeviceUri) {
  const PortCase& c = GetParam();
  Cups().AddQueue(c.queue, c.uri);
  // Both start values differ from what is expected, so the checks hold only if the call writes
  // both.
  std::string port = "junk";
  bool online = false;
  ASSERT_TRUE(qv::GetPrinterPort(qv::GetSpooler(), c.queue, port, online));
  EXPECT_EQ(port, c.port);
  EXPECT_TRUE(online);
}

// The device number counts from 0 and the port number from 1: lp0 is LPT1, lp1 is LPT2, ttyS1 is
// COM2. Options after the question mark do not show in the port, and a socket URI keeps its host
// but not its 9100.
INSTANTIATE_TEST_SUITE_P(
    Queues, PrinterPortTest,
    ::testing::Values(PortCase{"QA210_USB", "usb://Quorvant/QA-210?serial=VQ0001", "USB001"},
                      PortCase{"QA210_LPT", "parallel:/dev/lp0", "LPT1"},
                      PortCase{"QA210_LPT2", "parallel:/dev/lp1", "LPT2"},
                      PortCase{"QA210_COM", "serial:/dev/ttyS1?baud=9600", "COM2"},
                      PortCase{"QA210_NET", "socket://127.0.0.1:9100", "IP_127.0.0.1"}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.queue); });

TEST_F(CupsTest, EachUsbPrinterKeepsItsOwnPortName) {
  Cups().AddQueue("First", "usb://Quorvant/QA-210?serial=VQ0001");
  Cups().AddQueue("Second", "usb://Quorvant/QA-210?serial=VQ0002");
  Cups().AddQueue("FirstAgain", "usb://Quorvant/QA-210?serial=VQ0001");
  // The number goes with the device URI, not with the queue: FirstAgain has the serial number of
  // First and so shares USB001, while VQ0002 gets USB002. Asking for First once more shows that
  // the later lookups did not move it. The count from 001 relies on the fresh port file from
  // SetUp.
  const struct {
    const char* queue;
    const char* port;
  } expected[] = {{"First", "USB001"}, {"Second", "USB002"}, {"FirstAgain", "USB001"}, {"First", "USB001"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.queue);
    std::string port;
    bool online = false;
    ASSERT_TRUE(qv::GetPrinterPort(qv::GetSpooler(), e.queue, port, online));
    EXPECT_EQ(port, e.port);
  }
}

TEST_F(CupsTest, StoppedQueueIsOfflineAndComesBack) {
  Cups().AddQueue("QA210", "parallel:/dev/lp0");
  Cups().StopQueue("QA210");
  std::string port;
  bool online = true;
  // The call succeeds for a stopped queue: its result says that the queue was found, and only the
  // flag tells that it is offline.
  ASSERT_TRUE(qv::GetPrinterPort(qv::GetSpooler(), "QA210", port, online));
  EXPECT_FALSE(online);
  EXPECT_EQ(port, "LPT1");

  Cups().StartQueue("QA210");
  ASSERT_TRUE(qv::GetPrinterPort(qv::GetSpooler(), "QA210", port, online));
  EXPECT_TRUE(online);
}

TEST_F(CupsTest, RejectingJobsIsStillOnline) {
  Cups().AddQueue("QA210", "parallel:/dev/lp0");
  Cups().RejectJobs("QA210");
  std::string port;
  bool online = false;
  ASSERT_TRUE(qv::GetPrinterPort(qv::GetSpooler(), "QA210", port, online));
  // CUPS keeps "stopped" and "rejecting jobs" as separate states of a queue, and only the first
  // one counts as offline here.
  EXPECT_TRUE(online);
}

// A serial queue whose printer took other line settings gets the new URI,
// as lpadmin -v gives it; an unknown queue is refused with CUPS's reason.
TEST_F(CupsTest, DeviceUriIsChangedThroughCups) {
  Cups().AddQueue("QA210", "serial:/dev/ttyS0?baud=9600+bits=8+parity=none+flow=none");
  const std::string uri = "serial:/dev/ttyS0?baud=19200+bits=8+parity=none+flow=none";
  // No value means success; a value is the text of the refusal.
  EXPECT_EQ(qv::GetSpooler().SetDeviceUri("QA210", uri), std::nullopt);
  const auto info = qv::GetSpooler().GetPrinterInfo("QA210");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->DeviceUri, uri);
  const auto refused = qv::GetSpooler().SetDeviceUri("NoSuchQueue", uri);
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->empty());
  // The CUPS request that changes a queue also creates one that is missing, so this makes sure
  // that the refused call left no new queue behind.
  EXPECT_FALSE(qv::GetSpooler().GetPrinterInfo("NoSuchQueue").has_value());
}

TEST_F(CupsTest, UnknownOrEmptyNameHasNoPort) {
  Cups().AddQueue("QA210", "parallel:/dev/lp0");
  // QA21 is the beginning of an existing name and QA210/extra continues one after a slash. Neither
  // may be taken for QA210.
  for (const char* name : {"", "NoSuchQueue", "QA21", "QA210/extra"}) {
    SCOPED_TRACE(name);
    // On failure the outputs must be cleared, not just left alone, so they start as the opposite
    // of what is expected.
    std::string port = "junk";
    bool online = true;
    EXPECT_FALSE(qv::GetPrinterPort(qv::GetSpooler(), name, port, online));
    EXPECT_EQ(port, "");
    EXPECT_FALSE(online);
  }
}

// ---- GetDriverSettingsFile -------------------------------------------------

TEST_F(CupsTest, DriverMenuFileIsNamedAfterTheModel) {
  ScopedEnv driverDir("QV_DRIVER_DIR", "/opt/qv drivers");
  // The model is what follows the first blank of the driver name: "Quorvant QA-210 Plus II" gives
  // "QA-210 Plus II" with its later blanks kept, and "QA210", having no blank, is used whole. The
  // blank in the directory must come through as well.
  const struct {
    const char* queue;
    std::string nickName;  // empty: the project's PPD, "Quorvant QA-210"
    std::string file;
  } cases[] = {
      {"Standard", "", "/opt/qv drivers/3/QA-210_Settings.Dat"},
      {"NoBlank", "QA210", "/opt/qv drivers/3/QA210_Settings.Dat"},
      {"Blanks", "Quorvant QA-210 Plus II", "/opt/qv drivers/3/QA-210 Plus II_Settings.Dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    Cups().AddQueue(c.queue, "parallel:/dev/lp0",
                    c.nickName.empty() ? CupsServer::DefaultPpd() : Cups().MakePpd(c.nickName));
    std::string file = "unchanged";
    ASSERT_TRUE(qv::GetDriverSettingsFile(qv::GetSpooler(), c.queue, file));
    EXPECT_EQ(file, c.file);
  }
}

TEST_F(CupsTest, DriverMenuFileWithoutDriverDirectorySettingIsInstalledData) {
  ScopedEnv driverDir("QV_DRIVER_DIR", std::nullopt);
  Cups().AddQueue("QA210", "parallel:/dev/lp0");
  std::string file;
  ASSERT_TRUE(qv::GetDriverSettingsFile(qv::GetSpooler(), "QA210", file));
  // Only the base directory differs from the case with the variable set; the part from /3/ on is
  // built the same way.
  EXPECT_EQ(file, std::string(QV_DATA_DIR) + "/drivers/3/QA-210_Settings.Dat");
}

TEST_F(CupsTest, UnknownPrinterLeavesTheMenuFileAlone) {
  for (const char* name : {"", "NoSuchQueue"}) {
    SCOPED_TRACE(name);
    std::string file = "unchanged";
    EXPECT_FALSE(qv::GetDriverSettingsFile(qv::GetSpooler(), name, file));
    // Unlike GetPrinterPort, which clears the port on failure, this call keeps the caller's value.
    EXPECT_EQ(file, "unchanged");
  }
}

// The driver name is whatever the queue's maker wrote: it must not name a
// file outside the driver directory.
TEST_F(CupsTest, DriverNameThatLeavesTheDriverDirectoryIsRefused) {
  ScopedEnv driverDir("QV_DRIVER_DIR", "/opt/qv");
  // Cut at its first blank, this name leaves ../../../../tmp/x/evil. Put after /opt/qv/3/ it would
  // climb to the root and name /tmp/x/evil_Settings.Dat.
  Cups().AddQueue("Evil", "parallel:/dev/lp0", Cups().MakePpd("Quorvant ../../../../tmp/x/evil"));
  std::string file = "unchanged";
  EXPECT_FALSE(qv::GetDriverSettingsFile(qv::GetSpooler(), "Evil", file));
  EXPECT_EQ(file, "unchanged");
  // The bool above cannot tell why it failed. The fuller result gives the reason and keeps the
  // driver name as the queue has it, but no file name that a caller could open by mistake.
  const qv::DriverMenuFile found = qv::FindDriverMenuFile(qv::GetSpooler(), "Evil");
  EXPECT_EQ(found.Status, qv::DriverMenuStatus::BadModel);
  EXPECT_EQ(found.DriverName, "Quorvant ../../../../tmp/x/evil");
  EXPECT_EQ(found.FileName, "");
}

TEST(DriverModel, OnlyNamesOfAFileInTheDriverDirectoryAreSafe) {
  const struct {
    // A std::string, since one row holds a zero byte: it is built with an explicit length of 4,
    // where a plain literal would end after QA.
    std::string model;
    bool safe;
  } rows[] = {
      {"QA-210", true},        {"QA-210 Plus II", true}, {"QA.210", true},  {"", true},
      {"../../tmp/evil", false}, {"..", false},          {".", false},      {"a/b", false},
      {"a\\b", false},        {"QA..210", false},      {"QA\n210", false}, {"QA\r", false},
      {std::string("QA\0x", 4), false},                 {"QA\x7F", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    EXPECT_EQ(qv::IsSafeModelName(row.model), row.safe);
  }
}

// The chooser's list: the queues whose driver menu is here, by name; a queue
// of another driver, or whose menu name is a directory, is left out.
TEST_F(CupsTest, PrintersWithDriverMenuAreTheQueuesWhoseMenuExists) {
  const std::string drivers = Cups().Dir() + "/drivers-chooser";
  // A directory under the name of a menu file, for the queue QZ-7. This call also makes the
  // directory 3, which the next line needs because ofstream creates no directories.
  std::filesystem::create_directories(drivers + "/3/QZ-7_Settings.Dat");
  // The unnamed stream is closed at the end of the statement, so the file is complete before
  // anything looks for it.
  std::ofstream(drivers + "/3/QZ-9_Settings.Dat") << "[GlobalSettings]\r\n";
  ScopedEnv driverDir("QV_DRIVER_DIR", drivers);
  const std::string qz9 = Cups().MakePpd("Quorvant QZ-9");
  // QZ-b is added before QZ-a, so that a list in order of creation would fail the check below.
  Cups().AddQueue("QZ-b", "parallel:/dev/lp0", qz9);
  Cups().AddQueue("QZ-a", "usb://Quorvant/QZ-9?serial=1", qz9);
  Cups().AddQueue("Acme", "parallel:/dev/lp1", Cups().MakePpd("Acme LX-1"));
  Cups().AddQueue("QZ-7", "parallel:/dev/lp2", Cups().MakePpd("Quorvant QZ-7"));

  const std::optional<std::vector<std::string>> names = qv::GetSpooler().PrinterNames();
  ASSERT_TRUE(names.has_value());
  const std::vector<std::string>& all = *names;
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // Looked up one by one, because the shared server may hold queues of other tests and the full
  // list is not known here.
  for (const char* queue : {"QZ-a", "QZ-b", "Acme", "QZ-7"})
    EXPECT_NE(std::find(all.begin(), all.end(), queue), all.end()) << queue;

  std::vector<std::string> listed;
  for (const qv::MenuPrinter& printer : qv::PrintersWithDriverMenu(qv::GetSpooler())) {
    if (printer.DriverName.find("QZ-9") == std::string::npos) continue;  // other tests' queues
    EXPECT_EQ(printer.DriverName, "Quorvant QZ-9");
    listed.push_back(printer.Name);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"QZ-a", "QZ-b"}));
  // A second pass over the whole list: the loop above skips every driver but QZ-9 and would not
  // notice Acme or QZ-7.
  for (const qv::MenuPrinter& printer : qv::PrintersWithDriverMenu(qv::GetSpooler()))
    EXPECT_TRUE(printer.Name != "Acme" && printer.Name != "QZ-7") << printer.Name;

  for (const char* queue : {"QZ-a", "QZ-b", "Acme", "QZ-7"}) Cups().RemoveQueue(queue);
}

TEST_F(CupsTest, NoServerListsNoPrinters) {
  qv::test::ScopedCupsServerAddress server(Cups().Dir() + "/no-such-socket");
  // No value is different from an empty list: the server could not be asked.
  // PrintersWithDriverMenu does not pass the difference on and returns an empty list.
  EXPECT_FALSE(qv::GetSpooler().PrinterNames().has_value());
  EXPECT_TRUE(qv::PrintersWithDriverMenu(qv::GetSpooler()).empty());
}

// ---- SendRawToPrinter ------------------------------------------------------

Bytes EveryByteValueAndMore() {
  Bytes bytes = {0x1B, 0x1D, 0x1E, 0x05, 0x01, 0x1B, 0x1D, 0x1F};
  // Each byte value once, so that a filter which changes line ends or drops zero bytes is noticed.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  // Larger than any single buffer on the way.
  std::uint32_t x = 12345;
  // A fixed start value gives the same bytes on every run. The unsigned product wraps at 32 bits
  // by definition, and the top byte is taken because the low bits of such a generator repeat after
  // short cycles. In all 8 + 256 + 200000 = 200264 bytes.
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  return bytes;
}

TEST_F(CupsTest, RawJobArrivesByteForByte) {
  // Made before the queue, whose URI comes from it.
  qv::test::LoopbackListener printer;
  Cups().AddQueue("QA210_NET", printer.SocketUri());
  const Bytes bytes = EveryByteValueAndMore();
  // Success here means that the job was handed over; that it reached the printer is shown only by
  // what the listener receives.
  ASSERT_TRUE(qv::SendRawToPrinter(qv::GetSpooler(), "QA210_NET", bytes, "Printer setting job"));
  const std::optional<Bytes> received = printer.ReceiveConnection();
  ASSERT_TRUE(received) << "no job arrived; server log:\n" << Cups().ErrorLog();
  EXPECT_EQ(received->size(), bytes.size());
  EXPECT_TRUE(*received == bytes);
}

// CUPS holds no empty document; an empty command succeeds where a job could
// go, and fails where none could.
TEST_F(CupsTest, EmptyCommandSucceedsWhereAJobCouldGo) {
  Cups().AddQueue("Accepting", "socket://127.0.0.1:9");
  Cups().AddQueue("Rejecting", "socket://127.0.0.1:9");
  Cups().RejectJobs("Rejecting");
  EXPECT_TRUE(qv::SendRawToPrinter(qv::GetSpooler(), "Accepting", {}, "Printer setting job"));
  // The two queues differ only in accepting jobs, so the empty command must ask for the queue's
  // state even though it sends nothing.
  EXPECT_FALSE(qv::SendRawToPrinter(qv::GetSpooler(), "Rejecting", {}, "Printer setting job"));
  EXPECT_FALSE(qv::SendRawToPrinter(qv::GetSpooler(), "NoSuchQueue", {}, "Printer setting job"));
}

TEST_F(CupsTest, StoppedQueueStillTakesTheJob) {
  Cups().AddQueue("QA210", "socket://127.0.0.1:9");
  Cups().StopQueue("QA210");
  // A stopped queue does not print but still accepts jobs, so sending succeeds although
  // GetPrinterPort would call it offline.
  EXPECT_TRUE(qv::SendRawToPrinter(qv::GetSpooler(), "QA210", {0x1B, 0x40}, "Printer setting job"));
}

TEST_F(CupsTest, RawJobIsRefusedWhereNoJobCanGo) {
  Cups().AddQueue("Rejecting", "socket://127.0.0.1:9");
  Cups().RejectJobs("Rejecting");
  for (const char* name : {"Rejecting", "NoSuchQueue", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(qv::SendRawToPrinter(qv::GetSpooler(), name, {0x1B, 0x40}, "Printer setting job"));
  }
}

// ---- no server -------------------------------------------------------------

TEST(NoCupsServer, EverySpoolerCallFails) {
  // Both forms of a server address, a socket path and a host with a port. The test does without
  // the fixture, as it needs no running server.
  for (const char* server : {"/nonexistent/qv-cups/sock", "127.0.0.1:1"}) {
    SCOPED_TRACE(server);
    qv::test::ScopedCupsServerAddress address(server);
    std::string port = "junk";
    bool online = true;
    EXPECT_FALSE(qv::GetPrinterPort(qv::GetSpooler(), "QA210", port, online));
    // The same outcome as for an unknown queue: the port is cleared, the file name further down is
    // kept.
    EXPECT_EQ(port, "");
    EXPECT_FALSE(online);
    std::string file = "unchanged";
    EXPECT_FALSE(qv::GetDriverSettingsFile(qv::GetSpooler(), "QA210", file));
    EXPECT_EQ(file, "unchanged");
    EXPECT_FALSE(qv::SendRawToPrinter(qv::GetSpooler(), "QA210", {0x1B, 0x40}, "Printer setting job"));
  }
}

}  // namespace
