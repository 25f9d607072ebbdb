// What the library keeps for each printer it lists, and one open exchange
// with it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vxr {

// One exchange with one printer, from open to close. A port is used by one
// thread at a time (the worker of that exchange); ports share nothing.
class Port {
 public:
  virtual ~Port() = default;
  // Sends count bytes within timeoutMs in all: count, or the bytes sent before
  // a failure or the time-out when some were, or -2 when none were.
  virtual int Write(const void* data, int count, int timeoutMs) = 0;
  // The bytes that have arrived, up to count, waiting at most timeoutMs for
  // the first. err: 0 when bytes were read, ETIMEDOUT when none came,
  // ECONNRESET when the printer closed the connection, another errno value
  // for other failures.
  virtual int Read(void* buffer, int count, int timeoutMs, int& err) = 0;
};

// A listed printer. Texts are 8-bit ANSI, as the callers receive them.
struct PrinterEntry {
  std::string PortName;   // "USB001"
  std::string DeviceId;   // IEEE 1284 device ID
  std::string PrintFile;  // what GetUSBPrintFileName reports
  // Starts an exchange; nullptr when the printer cannot be reached.
  std::function<std::unique_ptr<Port>()> Open;
};

}  // namespace vxr
