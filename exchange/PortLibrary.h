// The vendor port library as the printer operations need it: seven calls that
// reach USB printers (real ones through libusb, virtual ones over a socket).
//
// Contract of each call (the C library libvxr_rw.so exports them by these
// names; texts are zero-terminated 8-bit ANSI):
//   USBPrintRefresh      rescans; returns the number n of printers, numbered
//                        0 .. n-1 for the next two calls.
//   GetUSBPrintFileName  writes printer's print file name into fileName
//                        (*size bytes of room).
//   GetUSBHWID           writes the port name ("USB001") and the IEEE 1284
//                        device ID, each within its buffer size.
//   OpenPrinterUSBPort   takes printer number + 1; returns a handle, or -1
//                        when the printer cannot be reached.
//   WritePort            returns the bytes written, or -2 on failure.
//   ReadPort             returns the bytes read (maybe fewer than asked);
//                        the caller sets errno to 0 first: any non-zero errno
//                        afterwards is a failure, ETIMEDOUT a time-out.
//   CloseUSBPort         releases the handle.
// Calls may come from more than one thread.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class IPortLibrary {
 public:
  virtual ~IPortLibrary() = default;
  virtual int USBPrintRefresh() = 0;
  virtual int GetUSBPrintFileName(int printer, char* fileName, unsigned int* size) = 0;
  virtual int GetUSBHWID(int printer, char* portName, int portSize, char* deviceId,
                         int deviceIdSize) = 0;
  virtual std::intptr_t OpenPrinterUSBPort(int printerPlusOne) = 0;
  virtual int WritePort(std::intptr_t port, const void* data, int count, int timeoutMs) = 0;
  virtual int ReadPort(std::intptr_t port, void* buffer, int count, int timeoutMs) = 0;
  virtual int CloseUSBPort(std::intptr_t port) = 0;
};

// The system's port library. On first use libvxr_rw.so is loaded with dlopen (from
// the program's own directory first, then the system library path). When it
// cannot be loaded, the returned library reports no printers and reaches
// none, and the reason is written once to standard error (see
// PortLibraryLoadError).
IPortLibrary& GetPortLibrary();

// Why the library could not be loaded; empty when it was loaded (or not yet
// tried).
std::string PortLibraryLoadError();

// What an errno of the port library says of a USB printer this program
// could not use: EACCES (no permission) and EBUSY (another program holds
// it) are kept, anything else is 0.
int UsbAccessError(int error);

}  // namespace qv
