// The built libvxr_rw.so, loaded as the program loads it, against emulated
// USB printers: the real libusb path from listing to reads and writes.
#include "FakeUsbPrinter.h"
#include "PortLibrary.h"
#include "PrinterExchange.h"
#include "UsbTestbed.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qv::test::FakeUsbPrinter;
using qv::test::UsbPrinterModel;

qv::IPortLibrary& Lib() { return qv::GetPortLibrary(); }

struct Listed {
  std::string Port, DeviceId, PrintFile;
};

// Rescans and reads every printer's names as the program does.
std::vector<Listed> List() {
  std::vector<Listed> out;
  int n = Lib().USBPrintRefresh();
  for (int i = 0; i < n; ++i) {
    char port[32] = {}, id[1024] = {}, file[512] = {};
    unsigned size = sizeof file;
    EXPECT_EQ(Lib().GetUSBHWID(i, port, sizeof port, id, sizeof id), 1);
    EXPECT_EQ(Lib().GetUSBPrintFileName(i, file, &size), 1);
    out.push_back({port, id, file});
  }
  return out;
}

struct ReadResult {
  std::string Bytes;
  int Error;
};

// A read as the exchange worker makes it: errno cleared first.
ReadResult Read(std::intptr_t port, int count, int timeoutMs) {
  std::string buf(static_cast<std::size_t>(count), '\0');
  errno = 0;
  int n = Lib().ReadPort(port, buf.data(), count, timeoutMs);
  int err = errno;
  buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return {buf, err};
}

int Write(std::intptr_t port, const std::string& bytes, int timeoutMs = 2000) {
  return Lib().WritePort(port, bytes.data(), static_cast<int>(bytes.size()), timeoutMs);
}

std::string Pattern(std::size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xff);
  return s;
}

// Another program holding the printer's interface through its own usbfs
// node, as a CUPS backend printing does.
class OtherProgram {
 public:
  explicit OtherProgram(std::uint8_t address) {
    if (libusb_init(&m_ctx) != LIBUSB_SUCCESS) throw std::runtime_error("libusb_init");
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(m_ctx, &list);
    for (ssize_t i = 0; i < n; ++i)
      if (libusb_get_device_address(list[i]) == address && libusb_open(list[i], &m_handle) == 0) break;
    libusb_free_device_list(list, 1);
    if (!m_handle) throw std::runtime_error("the other program cannot open the printer");
  }
  ~OtherProgram() {
    if (m_handle) libusb_close(m_handle);
    libusb_exit(m_ctx);
  }
  int Claim() { return libusb_claim_interface(m_handle, 0); }
  int SetAltSetting(int alt) { return libusb_set_interface_alt_setting(m_handle, 0, alt); }
  int Release() { return libusb_release_interface(m_handle, 0); }

 private:
  libusb_context* m_ctx = nullptr;
  libusb_device_handle* m_handle = nullptr;
};

class UsbPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    Lib().USBPrintRefresh();  // loads the library
    ASSERT_EQ(qv::PortLibraryLoadError(), "");
  }

  FakeUsbPrinter& Plug(UsbPrinterModel model = {}) {
    m_printers.push_back(std::make_unique<FakeUsbPrinter>(qv::test::UsbTestbed(), std::move(model)));
    m_printers.back()->Plug();
    return *m_printers.back();
  }

  // Opens printer 0 of the last listing; a test that stops early still has
  // its port closed while the printer answers.
  std::intptr_t Open() {
    std::intptr_t port = Lib().OpenPrinterUSBPort(1);
    if (port != -1) m_ports.push_back(port);
    return port;
  }

  void TearDown() override {
    for (std::intptr_t port : m_ports) Lib().CloseUSBPort(port);
    for (auto& p : m_printers) EXPECT_EQ(p->UnknownRequests(), std::vector<std::string>());
    m_printers.clear();
  }

  std::vector<std::unique_ptr<FakeUsbPrinter>> m_printers;
  std::vector<std::intptr_t> m_ports;
};

const std::string kUri = "usb://Quorvant/QA-210?serial=UQ000001";

// Only printers are listed: the root hub and a keyboard on the same bus are
// not. Each gets its CUPS device URI and a port number kept per user; the
// device ID is asked for once while the printer stays attached.
TEST_F(UsbPrinter, ListsEachPrinterWithItsNamesAndDeviceId) {
  UsbPrinterModel keyboard;
  keyboard.Manufacturer = "Keys";
  keyboard.Product = "Board";
  keyboard.Interface0 = {{3, 1, 1, {0x81}}};
  Plug(keyboard);
  FakeUsbPrinter& printer = Plug();

  auto listed = List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Port, "USB001");
  EXPECT_EQ(listed[0].DeviceId, UsbPrinterModel{}.DeviceId);
  EXPECT_EQ(listed[0].PrintFile, kUri);
  EXPECT_EQ(printer.DeviceIdRequests(), 1);

  ASSERT_EQ(List().size(), 1u);
  EXPECT_EQ(printer.DeviceIdRequests(), 1);
  EXPECT_EQ(printer.Driver(), "");  // the listing holds nothing afterwards

  std::ifstream ports(std::getenv("QV_USB_PORTS_FILE"));
  std::stringstream text;
  text << ports.rdbuf();
  EXPECT_NE(text.str().find("USB001=" + kUri), std::string::npos) << text.str();
}

// The device ID whatever holds the interface, and the kernel's printer
// driver left as it was found, over rescans too: only a driver that refuses
// the request is detached for it, once.
TEST_F(UsbPrinter, DeviceIdIsReadAndTheKernelDriverKept) {
  struct Case {
    const char* Name;
    bool Usblp, Refuses, HasId;
    int Detaches;  // usblp let go for the moment of the request
  };
  const Case cases[] = {
      {"no driver bound", false, false, true, 0},
      {"usblp bound, usbfs lets the request through", true, false, true, 0},
      {"usblp bound and refusing the request", true, true, true, 1},
      {"usblp bound, the printer has no device ID", true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UsbPrinterModel model;
    model.Usblp = c.Usblp;
    model.RefuseUnclaimedClassRequests = c.Refuses;
    model.DeviceId = c.HasId ? std::string("MFG:Quorvant;MDL:QA-210;CMD:ESC/P;DES:") + c.Name + ";" : "";
    FakeUsbPrinter& printer = Plug(model);

    ASSERT_EQ(List().size(), 1u);
    auto listed = List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].DeviceId, model.DeviceId);
    EXPECT_EQ(printer.DriverDetaches(), c.Detaches);
    EXPECT_EQ(printer.DriverAttaches(), c.Detaches);
    EXPECT_EQ(printer.Driver(), c.Usblp ? "usblp" : "");

    printer.Unplug();
    EXPECT_EQ(List().size(), 0u);
  }
}

// An exchange takes the interface from usblp and gives it back at the close,
// so that the system can print again.
TEST_F(UsbPrinter, OpenDetachesTheKernelDriverAndCloseReattachesIt) {
  for (bool usblp : {true, false}) {
    SCOPED_TRACE(usblp ? "usblp bound" : "no driver");
    UsbPrinterModel model;
    model.Usblp = usblp;
    FakeUsbPrinter& printer = Plug(model);
    ASSERT_EQ(List().size(), 1u);

    std::intptr_t port = Open();
    ASSERT_NE(port, -1);
    EXPECT_EQ(printer.Driver(), "usbfs");
    EXPECT_EQ(printer.DriverDetaches(), usblp ? 1 : 0);

    EXPECT_EQ(Lib().CloseUSBPort(port), 1);
    EXPECT_EQ(printer.Driver(), usblp ? "usblp" : "");
    EXPECT_EQ(printer.DriverAttaches(), usblp ? 1 : 0);
    printer.Unplug();
  }
}

// A command goes out whole, in one transfer or many packets, and the answer
// comes back; the printer's answer ends with a short packet.
TEST_F(UsbPrinter, WriteAndReadReachThePrinter) {
  FakeUsbPrinter& printer = Plug();
  const std::string command = "\x1b\x1d\x1e" "Q";
  const std::string answer = Pattern(100, 3);
  printer.SetResponder([&](const std::string& written) {
    return written == command ? answer : std::string();
  });
  ASSERT_EQ(List().size(), 1u);
  std::intptr_t port = Open();
  ASSERT_NE(port, -1);

  const std::string big = Pattern(100000);
  EXPECT_EQ(Write(port, big), static_cast<int>(big.size()));
  EXPECT_EQ(Write(port, command), static_cast<int>(command.size()));
  ReadResult r = Read(port, 4096, 2000);
  EXPECT_EQ(r.Error, 0);
  EXPECT_EQ(r.Bytes, answer);
  EXPECT_EQ(printer.Received(), big + command);
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

// A zero-length packet ends a transfer with no bytes: no answer, so the read
// waits on for one until its time-out; a full packet that it ends is read at
// once.
TEST_F(UsbPrinter, AZeroLengthPacketIsNoAnswer) {
  FakeUsbPrinter& printer = Plug();
  ASSERT_EQ(List().size(), 1u);
  std::intptr_t port = Open();
  ASSERT_NE(port, -1);

  printer.SendZeroLengthPacket();
  ReadResult none = Read(port, 256, 300);
  EXPECT_EQ(none.Error, ETIMEDOUT);
  EXPECT_EQ(none.Bytes, "");

  printer.SendZeroLengthPacket();
  auto reading = std::async(std::launch::async, [port] { return Read(port, 256, 5000); });
  ASSERT_TRUE(printer.WaitForPendingRead(5s));
  std::this_thread::sleep_for(50ms);  // the zero-length packet is taken, the read waits on
  printer.Send("late");
  ReadResult late = reading.get();
  EXPECT_EQ(late.Error, 0);
  EXPECT_EQ(late.Bytes, "late");

  const std::string packet = Pattern(64, 1);
  printer.Send(packet);
  printer.SendZeroLengthPacket();
  ReadResult whole = Read(port, 256, 5000);
  EXPECT_EQ(whole.Error, 0);
  EXPECT_EQ(whole.Bytes, packet);
}

// Time-outs: a read that got nothing fails with ETIMEDOUT, one that got full
// packets but no end is a good read of those; a write reports what the
// printer took before its buffer stayed full, -2 for nothing.
TEST_F(UsbPrinter, ReadAndWriteTimeOuts) {
  FakeUsbPrinter& printer = Plug();
  ASSERT_EQ(List().size(), 1u);
  std::intptr_t port = Open();
  ASSERT_NE(port, -1);

  ReadResult none = Read(port, 256, 200);
  EXPECT_EQ(none.Error, ETIMEDOUT);
  EXPECT_EQ(none.Bytes, "");

  const std::string packet = Pattern(64, 5);  // one full packet, and no more
  printer.Send(packet);
  ReadResult some = Read(port, 256, 200);
  EXPECT_EQ(some.Error, 0);
  EXPECT_EQ(some.Bytes, packet);

  struct Case {
    std::size_t Room;
    int Result;
  } const cases[] = {{0, -2}, {40, 40}};
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Room);
    printer.SetOutRoom(c.Room);
    const std::string data = Pattern(100, static_cast<int>(c.Room));
    EXPECT_EQ(Write(port, data, 200), c.Result);
    expected += data.substr(0, c.Room);
    EXPECT_EQ(printer.Received(), expected);
  }
  printer.SetOutRoom(SIZE_MAX);
  EXPECT_EQ(Write(port, "ok"), 2);  // the port goes on working
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

// A printer in use by another program cannot be opened, at once; once the
// other program lets go it can.
TEST_F(UsbPrinter, BusyInterfaceFailsToOpen) {
  FakeUsbPrinter& printer = Plug();
  ASSERT_EQ(List().size(), 1u);
  OtherProgram other(printer.Address());
  ASSERT_EQ(other.Claim(), LIBUSB_SUCCESS);

  errno = 0;
  const std::intptr_t refused = Lib().OpenPrinterUSBPort(1);
  const int error = errno;
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(error, EBUSY) << "the program tells the user another program holds the printer";
  EXPECT_EQ(printer.Driver(), "usbfs");

  ASSERT_EQ(other.Release(), LIBUSB_SUCCESS);
  std::intptr_t port = Open();
  EXPECT_NE(port, -1);
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

// Pulling the plug ends a waiting read with ENODEV at once; the port still
// closes, the printer leaves the list, and its number opens nothing.
TEST_F(UsbPrinter, UnplugDuringReadEndsTheRead) {
  FakeUsbPrinter& printer = Plug();
  ASSERT_EQ(List().size(), 1u);
  std::intptr_t port = Open();
  ASSERT_NE(port, -1);

  auto reading = std::async(std::launch::async, [port] {
    auto start = std::chrono::steady_clock::now();
    ReadResult r = Read(port, 64, 30000);
    return std::pair{r, std::chrono::steady_clock::now() - start};
  });
  ASSERT_TRUE(printer.WaitForPendingRead(10s));
  printer.Unplug();
  ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
  auto [r, took] = reading.get();
  EXPECT_EQ(r.Error, ENODEV);
  EXPECT_EQ(r.Bytes, "");
  EXPECT_LT(took, 20s);

  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
  EXPECT_EQ(List().size(), 0u);
  EXPECT_EQ(Lib().OpenPrinterUSBPort(1), -1);
}

// Plugged in again, the printer comes back at a new address under the same
// port name, and works.
TEST_F(UsbPrinter, ReplugKeepsThePortName) {
  FakeUsbPrinter& printer = Plug();
  auto before = List();
  ASSERT_EQ(before.size(), 1u);
  std::uint8_t first = printer.Address();
  printer.Unplug();
  EXPECT_EQ(List().size(), 0u);

  printer.Plug();
  EXPECT_NE(printer.Address(), first);
  auto after = List();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Port, before[0].Port);
  EXPECT_EQ(after[0].PrintFile, before[0].PrintFile);
  EXPECT_EQ(after[0].DeviceId, before[0].DeviceId);
  EXPECT_EQ(printer.DeviceIdRequests(), 2);

  printer.SetResponder([](const std::string&) { return std::string("back"); });
  std::intptr_t port = Open();
  ASSERT_NE(port, -1);
  EXPECT_EQ(Write(port, "hello"), 5);
  EXPECT_EQ(Read(port, 64, 2000).Bytes, "back");
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

// A printer whose bidirectional interface is alternate setting 1 (setting 0
// only prints, on other endpoints): that setting is asked for the device ID,
// selected, and its endpoints used.
TEST_F(UsbPrinter, InterfaceOnAnAlternateSetting) {
  UsbPrinterModel model;
  model.Interface0 = {{7, 1, 1, {0x01}}, {7, 1, 2, {0x03, 0x84}}};
  FakeUsbPrinter& printer = Plug(model);
  printer.SetResponder([](const std::string& w) { return "re:" + w; });
  auto listed = List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].DeviceId, model.DeviceId);
  EXPECT_EQ(listed[0].PrintFile, kUri);

  std::intptr_t port = Open();
  ASSERT_NE(port, -1);
  EXPECT_EQ(Write(port, "status"), 6);
  ReadResult r = Read(port, 64, 2000);
  EXPECT_EQ(r.Error, 0);
  EXPECT_EQ(r.Bytes, "re:status");
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

// The printer interface is setting 0, and another program (an IPP-over-USB
// daemon) left setting 1 selected: the exchange selects setting 0 again.
TEST_F(UsbPrinter, SettingLeftByAnotherProgramIsChangedBack) {
  UsbPrinterModel model;
  model.Interface0 = {{7, 1, 2, {0x01, 0x82}}, {7, 1, 4, {0x03, 0x84}}};
  FakeUsbPrinter& printer = Plug(model);
  printer.SetResponder([](const std::string& w) { return "re:" + w; });
  ASSERT_EQ(List().size(), 1u);
  {
    OtherProgram other(printer.Address());
    ASSERT_EQ(other.Claim(), LIBUSB_SUCCESS);
    ASSERT_EQ(other.SetAltSetting(1), LIBUSB_SUCCESS);
    ASSERT_EQ(other.Release(), LIBUSB_SUCCESS);
  }

  std::intptr_t port = Open();
  ASSERT_NE(port, -1);
  EXPECT_EQ(Write(port, "status"), 6);
  EXPECT_EQ(Read(port, 64, 2000).Bytes, "re:status");
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

}  // namespace

// A read may ask for fewer bytes than the printer sends: the rest waits for
// the next read, as on a virtual printer's socket, whatever the packet size.
TEST_F(UsbPrinter, ShortReadsTakeALongAnswerInPieces) {
  FakeUsbPrinter& printer = Plug();
  ASSERT_EQ(List().size(), 1u);
  std::intptr_t port = Open();
  ASSERT_NE(port, -1);
  const std::string answer = Pattern(150, 9);
  printer.Send(answer);
  std::string got;
  for (int i = 0; i < 20 && got.size() < answer.size(); ++i) {
    ReadResult r = Read(port, 10, 500);
    ASSERT_EQ(r.Error, 0) << "after " << got.size() << " bytes";
    ASSERT_LE(r.Bytes.size(), 10u);
    got += r.Bytes;
  }
  EXPECT_EQ(got, answer);
  EXPECT_EQ(Read(port, 10, 100).Error, ETIMEDOUT);
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

// The program's exchange worker over USB: the command goes out, the answer
// (longer than the count first asked for, as a read-all exchange asks) comes
// back whole.
TEST_F(UsbPrinter, ExchangeWorkerReadsTheWholeAnswer) {
  FakeUsbPrinter& printer = Plug();
  const std::string answer = "\x1b\x1d\x1e" + Pattern(147, 4);
  printer.SetResponder([&](const std::string& written) {
    return written == "\x1b\x1d\x1e\x05\x03\x01\x21" ? answer : std::string();
  });
  ASSERT_EQ(List().size(), 1u);

  qv::PrinterExchange worker(Lib());
  worker.SetParameters(0, "1B 1D 1E 05 03 01 21", true, 2000, 1, true, 0, 100);
  worker.Start();
  worker.WaitUntilFinished();
  ASSERT_TRUE(worker.Result());
  std::vector<std::uint8_t> got(qv::PrinterExchange::kBufSize);
  std::int32_t n = 0;
  ASSERT_TRUE(worker.GetData(got.data(), static_cast<std::int32_t>(got.size()), n, true));
  EXPECT_EQ(std::string(got.begin(), got.begin() + n), answer);
  EXPECT_EQ(printer.Driver(), "");  // the exchange let go of the printer
}

// Rescans while an exchange waits for the answer neither ask the printer
// again nor disturb the exchange.
TEST_F(UsbPrinter, RescanDuringAnExchange) {
  FakeUsbPrinter& printer = Plug();
  ASSERT_EQ(List().size(), 1u);
  std::intptr_t port = Open();
  ASSERT_NE(port, -1);
  auto reading = std::async(std::launch::async, [port] { return Read(port, 64, 10000); });
  ASSERT_TRUE(printer.WaitForPendingRead(5s));
  for (int i = 0; i < 3; ++i) {
    auto listed = List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Port, "USB001");
  }
  EXPECT_EQ(printer.DeviceIdRequests(), 1);
  EXPECT_EQ(printer.Driver(), "usbfs");
  printer.Send("answer");
  ReadResult r = reading.get();
  EXPECT_EQ(r.Error, 0);
  EXPECT_EQ(r.Bytes, "answer");
}
