// The exported calls of libvxr_rw.so (see vxr_rw.h).
#define VXR_RW_BUILDING 1
#include "vxr_rw.h"

#include "DeviceId.h"
#include "Port.h"
#include "PortNames.h"
#include "SocketPort.h"
#include "UsbPrinters.h"
#include "VirtualPrinters.h"
#include "base/CodePage.h"
#include "base/Environment.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxr {
namespace {

// How long an open waits for a virtual printer that does not take the
// connection (its listen backlog is full) before it counts as unreachable.
constexpr int kConnectLimitMs = 2000;

// *accessDenied: a USB printer was left out because this user may not open it.
std::vector<PrinterEntry> ScanPrinters(bool* accessDenied) {
  std::vector<PrinterEntry> printers;
  for (auto& usb : FindUsbPrinters(accessDenied)) {
    PrinterEntry e;
    std::string uri = qv::MakeUsbDeviceUri(
        DeviceIdWithUsbStrings(usb.DeviceId, usb.Manufacturer, usb.Product), usb.Serial,
        usb.InterfaceIndex);
    e.PortName = qv::UsbPortNameForUri(uri);
    e.DeviceId = usb.DeviceId;
    e.PrintFile = uri;
    e.Open = [usb]() { return OpenUsbPrinter(usb); };
    printers.push_back(std::move(e));
  }
  if (const std::optional<std::string> ini = qv::EnvironmentValue("VXR_RW_VIRTUAL")) {
    const unsigned codePage = qv::GetAnsiCodePage();
    for (auto& v : LoadVirtualPrinters(*ini)) {
      PrinterEntry e;
      e.DeviceId = qv::Utf8ToAnsi(v.DeviceId, codePage);
      e.PrintFile = qv::Utf8ToAnsi(v.PrintFile, codePage);
      // Built from the bytes the printer reports, as for a real one.
      std::string serial = DeviceIdValue(e.DeviceId, "SN").value_or("");
      e.PortName = qv::UsbPortNameForUri(qv::MakeUsbDeviceUri(e.DeviceId, serial));
      e.Open = [socket = v.Socket]() -> std::unique_ptr<Port> {
        return SocketPort::Connect(socket, kConnectLimitMs);
      };
      printers.push_back(std::move(e));
    }
  }
  return printers;
}

// The printers of the last scan.
class PrinterList {
 public:
  int Refresh(bool* accessDenied = nullptr) {
    std::lock_guard scanning(m_scanLock);  // one scan at a time; readers go on meanwhile
    auto fresh = ScanPrinters(accessDenied);
    std::lock_guard lock(m_lock);
    m_printers = std::move(fresh);
    m_scanned = true;
    return static_cast<int>(m_printers.size());
  }

  // A copy of printer i (scanning first if no scan was asked for yet);
  // false for a number outside the list.
  bool Get(int i, PrinterEntry& out) {
    {
      std::lock_guard lock(m_lock);
      if (m_scanned) return Copy(i, out);
    }
    Refresh();
    std::lock_guard lock(m_lock);
    return Copy(i, out);
  }

 private:
  bool Copy(int i, PrinterEntry& out) const {  // needs m_lock
    if (i < 0 || static_cast<std::size_t>(i) >= m_printers.size()) return false;
    out = m_printers[static_cast<std::size_t>(i)];
    return true;
  }

  std::mutex m_scanLock;                // serialises scans
  std::mutex m_lock;                    // guards m_printers and m_scanned
  std::vector<PrinterEntry> m_printers;
  bool m_scanned = false;
};

// Open ports by handle. A port is held by shared_ptr so that a close on one
// thread cannot free it under a read on another.
class PortTable {
 public:
  intptr_t Add(std::unique_ptr<Port> port) {
    std::lock_guard lock(m_lock);
    intptr_t h = m_nextHandle++;
    m_ports.emplace(h, std::shared_ptr<Port>(std::move(port)));
    return h;
  }
  std::shared_ptr<Port> Find(intptr_t h) {
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(h);
    return it == m_ports.end() ? nullptr : it->second;
  }
  bool Remove(intptr_t h) {
    std::shared_ptr<Port> port;  // destroyed after the lock is left
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(h);
    if (it == m_ports.end()) return false;
    port = std::move(it->second);
    m_ports.erase(it);
    return true;
  }

 private:
  std::mutex m_lock;  // guards m_ports and m_nextHandle
  std::unordered_map<intptr_t, std::shared_ptr<Port>> m_ports;
  intptr_t m_nextHandle = 1;
};

PrinterList& Printers() {
  static PrinterList list;
  return list;
}

PortTable& Ports() {
  static PortTable table;
  return table;
}

// Copies text into a buffer of `size` bytes, cut so that the terminating zero
// fits. True when the whole text fitted.
bool CopyText(const std::string& text, char* buffer, long long size) {
  if (!buffer || size <= 0) return false;
  std::size_t room = static_cast<std::size_t>(size) - 1;
  std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n == text.size();
}

}  // namespace
}  // namespace vxr

using namespace vxr;

extern "C" {

int USBPrintRefresh(void) {
  try {
    bool accessDenied = false;
    const int count = Printers().Refresh(&accessDenied);
    errno = accessDenied ? EACCES : 0;
    return count;
  } catch (...) {
    errno = 0;
    return 0;
  }
}

int GetUSBPrintFileName(int printer, char* fileName, unsigned int* size) {
  try {
    PrinterEntry e;
    if (!size || !Printers().Get(printer, e)) return 0;
    bool whole = CopyText(e.PrintFile, fileName, *size);
    *size = static_cast<unsigned int>(e.PrintFile.size() + 1);
    return whole ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int GetUSBHWID(int printer, char* portName, int portSize, char* deviceId, int deviceIdSize) {
  try {
    PrinterEntry e;
    if (!Printers().Get(printer, e)) return 0;
    bool portWhole = CopyText(e.PortName, portName, portSize);
    bool idWhole = CopyText(e.DeviceId, deviceId, deviceIdSize);
    return portWhole && idWhole ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

intptr_t OpenPrinterUSBPort(int printerPlusOne) {
  try {
    PrinterEntry e;
    if (!Printers().Get(printerPlusOne - 1, e) || !e.Open) {
      errno = ENODEV;
      return -1;
    }
    errno = 0;
    auto port = e.Open();
    if (!port) {
      if (errno == 0) errno = EIO;
      return -1;
    }
    return Ports().Add(std::move(port));
  } catch (...) {
    errno = EIO;
    return -1;
  }
}

int WritePort(intptr_t port, const void* data, int count, int timeoutMs) {
  try {
    auto p = Ports().Find(port);
    if (!p || (!data && count > 0)) return -2;
    return p->Write(data, count, timeoutMs);
  } catch (...) {
    return -2;
  }
}

int ReadPort(intptr_t port, void* buffer, int count, int timeoutMs) {
  int err = EIO;
  int got = 0;
  try {
    auto p = Ports().Find(port);
    if (!p) {
      err = EBADF;
    } else if (!buffer && count > 0) {
      err = EFAULT;
    } else {
      got = p->Read(buffer, count, timeoutMs, err);
    }
  } catch (...) {
  }
  errno = err;
  return got;
}

int CloseUSBPort(intptr_t port) {
  try {
    return Ports().Remove(port) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
