// An emulated USB printer for libusb, on a umockdev testbed: the device's
// sysfs entry and descriptors, and its device node answering the usbfs
// requests libusb makes as the Linux kernel answers them (interface claims,
// kernel driver detach and attach, alternate settings, control and bulk URBs
// with their time-outs and cancellation, the device going away).
//
// The printer side is scripted by the test: what it sends back, how much it
// takes before its buffer is full, which kernel driver holds it. The usbfs
// requests are answered on the testbed's worker thread; every member may be
// called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace qv::test {

// One alternate setting of interface 0.
struct UsbAltSetting {
  std::uint8_t Class = 7;  // printer
  std::uint8_t SubClass = 1;
  std::uint8_t Protocol = 2;  // bidirectional
  std::vector<std::uint8_t> BulkEndpoints;  // addresses; bit 7 set for IN
};

struct UsbPrinterModel {
  std::uint16_t VendorId = 0x0b5a;
  std::uint16_t ProductId = 0x0210;
  std::string Manufacturer = "Quorvant";
  std::string Product = "QA-210";
  std::string Serial = "UQ000001";  // empty: the device has no serial string
  std::string DeviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;";  // empty: GET_DEVICE_ID stalls
  std::vector<UsbAltSetting> Interface0 = {{7, 1, 2, {0x01, 0x82}}};
  std::uint16_t MaxPacket = 64;  // of every bulk endpoint (full speed)
  // The kernel's printer driver is loaded: it holds interface 0 from the
  // moment the printer is plugged in, and takes it again when asked to.
  bool Usblp = false;
  // An unclaimed GET_DEVICE_ID is refused while a kernel driver holds the
  // interface (kernels without usbfs's printer-class exception do so).
  bool RefuseUnclaimedClassRequests = false;
};

// The device descriptor and configuration descriptor of a model, as the
// kernel shows them in sysfs ("descriptors").
std::vector<std::uint8_t> UsbDescriptors(const UsbPrinterModel& model);

class FakeUsbPrinter {
 public:
  FakeUsbPrinter(UMockdevTestbed* testbed, UsbPrinterModel model);
  ~FakeUsbPrinter();
  FakeUsbPrinter(const FakeUsbPrinter&) = delete;
  FakeUsbPrinter& operator=(const FakeUsbPrinter&) = delete;

  // Plugs the printer in at the bus's next free address (as a replugged
  // device gets a new one), with its kernel driver bound as the model says.
  void Plug();
  // Pulls the plug: transfers in flight end as the kernel ends them, every
  // request on an open device node fails with ENODEV, and the device leaves
  // sysfs with a "remove" event.
  void Unplug();
  std::uint8_t Address() const;  // 0 while unplugged

  // The printer side. An answer queued by Send reaches the host in packets
  // of MaxPacket bytes, the last one short unless the answer fills it; a
  // transfer ends at a short packet or when its buffer is full, and a packet
  // larger than the room left overflows it, as on the bus.
  void Send(const std::string& bytes);
  void SendZeroLengthPacket();
  // Called with the bytes of each bulk OUT transfer that ended; what it
  // returns is sent as an answer, as a printer answers a command. It must
  // not call the printer.
  void SetResponder(std::function<std::string(const std::string& written)> respond);
  // The printer takes this many more bytes, then leaves the host's transfer
  // waiting (its buffer is full); SIZE_MAX (the start) for no limit.
  void SetOutRoom(std::size_t bytes);
  std::string Received() const;  // every byte the host wrote, in order

  // The kernel side.
  std::string Driver() const;  // holder of interface 0: "usblp", "usbfs" or ""
  int DriverDetaches() const;
  int DriverAttaches() const;
  int DeviceIdRequests() const;  // GET_DEVICE_ID requests answered
  // Waits until the host has a bulk IN transfer waiting for data.
  bool WaitForPendingRead(std::chrono::milliseconds limit) const;
  // usbfs requests this emulation does not know ("0x..."); libusb asked for
  // nothing else when empty.
  std::vector<std::string> UnknownRequests() const;

  struct State;  // shared with the usbfs request handlers

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace qv::test
