// The exported calls of libvxr_rw.so (see vxr_rw.h).
#define VXR_RW_BUILDING 1
#include "vxr_rw.h"

#include "AnsiText.h"
#include "DeviceId.h"
#include "Environment.h"
#include "Port.h"
#include "PortNames.h"
#include "SocketPort.h"
#include "UsbPrinters.h"
#include "VirtualPrinters.h"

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
std::vector<TPrinterEntry> ScanPrinters(bool* accessDenied) {
  std::vector<TPrinterEntry> printers;
  for (auto& usb : FindUsbPrinters(accessDenied)) {
    TPrinterEntry e;
    std::string uri = qv::MakeUsbDeviceUri(
        DeviceIdWithUsbStrings(usb.DeviceId, usb.Manufacturer, usb.Product), usb.Serial,
        usb.InterfaceIndex);
    e.PortName = qv::UsbPortNameForUri(uri);
    e.DeviceId = usb.DeviceId;
    e.PrintFile = uri;
    e.Open = [usb]() { return OpenUsbPrinter(usb); };
    printers.push_back(std::move(e));
  }
  if (const std::string ini = EnvironmentValue("VXR_RW_VIRTUAL"); !ini.empty()) {
    const unsigned codePage = AnsiCodePage();
    for (auto& v : LoadVirtualPrinters(ini)) {
      TPrinterEntry e;
      e.DeviceId = Utf8ToAnsi(v.DeviceId, codePage);
      e.PrintFile = Utf8ToAnsi(v.PrintFile, codePage);
      // Built from the bytes the printer reports, as for a real one.
      std::string serial = DeviceIdValue(e.DeviceId, "SN").value_or("");
      e.PortName = qv::UsbPortNameForUri(qv::MakeUsbDeviceUri(e.DeviceId, serial));
      e.Open = [socket = v.Socket]() -> std::unique_ptr<TPort> {
        return TSocketPort::Connect(socket, kConnectLimitMs);
      };
      printers.push_back(std::move(e));
    }
  }
  return printers;
}

// The printers of the last scan.
class TPrinterList {
 public:
  int Refresh(bool* accessDenied = nullptr) {
    std::lock_guard scanning(m_ScanLock);  // one scan at a time; readers go on meanwhile
    auto fresh = ScanPrinters(accessDenied);
    std::lock_guard lock(m_Lock);
    m_Printers = std::move(fresh);
    m_bScanned = true;
    return static_cast<int>(m_Printers.size());
  }

  // A copy of printer i (scanning first if no scan was asked for yet);
  // false for a number outside the list.
  bool Get(int i, TPrinterEntry& out) {
    {
      std::lock_guard lock(m_Lock);
      if (m_bScanned) return Copy(i, out);
    }
    Refresh();
    std::lock_guard lock(m_Lock);
    return Copy(i, out);
  }

 private:
  bool Copy(int i, TPrinterEntry& out) const {  // needs m_Lock
    if (i < 0 || static_cast<std::size_t>(i) >= m_Printers.size()) return false;
    out = m_Printers[static_cast<std::size_t>(i)];
    return true;
  }

  std::mutex m_ScanLock;                // serialises scans
  std::mutex m_Lock;                    // guards m_Printers and m_bScanned
  std::vector<TPrinterEntry> m_Printers;
  bool m_bScanned = false;
};

// Open ports by handle. A port is held by shared_ptr so that a close on one
// thread cannot free it under a read on another.
class TPortTable {
 public:
  intptr_t Add(std::unique_ptr<TPort> port) {
    std::lock_guard lock(m_Lock);
    intptr_t h = m_NextHandle++;
    m_Ports.emplace(h, std::shared_ptr<TPort>(std::move(port)));
    return h;
  }
  std::shared_ptr<TPort> Find(intptr_t h) {
    std::lock_guard lock(m_Lock);
    auto it = m_Ports.find(h);
    return it == m_Ports.end() ? nullptr : it->second;
  }
  bool Remove(intptr_t h) {
    std::shared_ptr<TPort> port;  // destroyed after the lock is left
    std::lock_guard lock(m_Lock);
    auto it = m_Ports.find(h);
    if (it == m_Ports.end()) return false;
    port = std::move(it->second);
    m_Ports.erase(it);
    return true;
  }

 private:
  std::mutex m_Lock;  // guards m_Ports and m_NextHandle
  std::unordered_map<intptr_t, std::shared_ptr<TPort>> m_Ports;
  intptr_t m_NextHandle = 1;
};

TPrinterList& Printers() {
  static TPrinterList list;
  return list;
}

TPortTable& Ports() {
  static TPortTable table;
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
    TPrinterEntry e;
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
    TPrinterEntry e;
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
    TPrinterEntry e;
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
