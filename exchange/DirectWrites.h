// Writes that send a command and expect no reply, without the read/write
// worker: to a listed USB printer through the port library, to a queue as a
// RAW spooler job, or to a port device or file opened by name. Each runs
// synchronously on the caller's thread and reports only success or failure;
// none reads anything back or shows a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class IPortLibrary;
class ISpooler;

// Writes the bytes to USB printer `usbPrinter` (counted from 0) with a
// 2000 ms time-out. False without touching the library when usbPrinter is
// negative; false when the port cannot be opened; otherwise true exactly when
// the library wrote every byte. The port is always closed again. When the
// port cannot be opened, `openError` (when given) gets UsbAccessError's
// reading of why.
bool SendToUSBPrinter(IPortLibrary& ports, const std::vector<std::uint8_t>& bytes, int usbPrinter, int* openError = nullptr);

// Submits the bytes as one RAW job to queue `printerName`, titled
// `documentName`. True when the spooler accepted the data, which says
// nothing about whether the printer received it.
bool SendRawToPrinter(ISpooler& spooler, const std::string& printerName, const std::vector<std::uint8_t>& bytes,
                      const std::string& documentName);

// Writes `count` bytes to the port device or file `name`:
//   "LPTn" (n >= 1, any letter case) opens /dev/lp(n-1);
//   "COMn" opens /dev/ttyS(n-1);
//   a name that holds "/" is a file path, created anew (truncated when it
//   exists; a new file gets mode 0600); a symbolic link there is refused;
//   any other name is opened only when it already exists.
// Nothing is created except at a path that the caller named. True when every
// byte was written (zero bytes: when the port or file could be opened).
bool SendToPortFile(const std::uint8_t* bytes, std::size_t count, const std::string& name);

// The device or file that SendToPortFile opens for `name`.
std::string PortFilePath(const std::string& name);

}  // namespace qv
