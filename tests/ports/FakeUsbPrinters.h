// A port library with a scripted set of attached USB printers: what the
// enumeration calls report, and what the write path received.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "PortLibrary.h"

namespace qvtest {

struct TFakeUsbPrinter {
  std::string PortName;   // 8-bit text as the library writes it
  std::string DeviceId;
  std::string PrintFile;
};

class TFakeUsbPrinters : public qv::IPortLibrary {
 public:
  std::vector<TFakeUsbPrinter> Printers;
  // What USBPrintRefresh reports; unset: the number of Printers. Numbers
  // beyond Printers are printers whose queries fail (nothing is written).
  std::optional<int> RefreshCount;
  // errno after USBPrintRefresh (EACCES: a printer this user may not open was
  // left out).
  int RefreshErrno = 0;

  // Write path.
  std::intptr_t OpenResult = 42;
  int OpenErrno = 0;  // errno after an open that gave -1
  int WriteResult = -100;  // -100: every byte written

  // Recorded.
  int Refreshes = 0;
  std::vector<int> BufferSizes;  // sizes the caller said each buffer has
  std::vector<int> Opens;
  std::vector<std::vector<std::uint8_t>> Writes;
  std::vector<int> WriteTimeouts;
  std::vector<std::intptr_t> Closes;

  int USBPrintRefresh() override {
    ++Refreshes;
    errno = RefreshErrno;
    return RefreshCount ? *RefreshCount : static_cast<int>(Printers.size());
  }
  int GetUSBPrintFileName(int printer, char* fileName, unsigned int* size) override {
    BufferSizes.push_back(static_cast<int>(*size));
    if (!Known(printer)) return 0;
    // No terminator: the caller zero-fills its buffers.
    Put(fileName, Printers[printer].PrintFile, *size);
    return 1;
  }
  int GetUSBHWID(int printer, char* portName, int portSize, char* deviceId, int deviceIdSize) override {
    BufferSizes.push_back(portSize);
    BufferSizes.push_back(deviceIdSize);
    if (!Known(printer)) return 0;
    Put(portName, Printers[printer].PortName, static_cast<unsigned>(portSize));
    Put(deviceId, Printers[printer].DeviceId, static_cast<unsigned>(deviceIdSize));
    return 1;
  }
  std::intptr_t OpenPrinterUSBPort(int printerPlusOne) override {
    Opens.push_back(printerPlusOne);
    if (OpenResult == -1) errno = OpenErrno;
    return OpenResult;
  }
  int WritePort(std::intptr_t, const void* data, int count, int timeoutMs) override {
    auto p = static_cast<const std::uint8_t*>(data);
    Writes.emplace_back(p, p + count);
    WriteTimeouts.push_back(timeoutMs);
    return WriteResult == -100 ? count : WriteResult;
  }
  int ReadPort(std::intptr_t, void*, int, int) override { return 0; }
  int CloseUSBPort(std::intptr_t port) override {
    Closes.push_back(port);
    return 0;
  }

 private:
  bool Known(int printer) const { return printer >= 0 && printer < static_cast<int>(Printers.size()); }
  static void Put(char* buffer, const std::string& text, unsigned size) {
    std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), size));
  }
};

// Installs a fake for the life of the object.
class TUsePortLibrary {
 public:
  explicit TUsePortLibrary(qv::IPortLibrary& library) { qv::SetPortLibraryForTesting(&library); }
  ~TUsePortLibrary() { qv::SetPortLibraryForTesting(nullptr); }
  TUsePortLibrary(const TUsePortLibrary&) = delete;
  TUsePortLibrary& operator=(const TUsePortLibrary&) = delete;
};

}  // namespace qvtest
