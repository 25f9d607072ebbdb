// The tests' one stand-in for the port library (qv::IPortLibrary): a
// scripted set of attached USB printers, scripted reads, and a record of
// everything its callers asked. The real library behind the same interface
// is tested in tests/vxr_rw (the USB tests in tests/vxr_rw/usb). Calls may come from the exchange
// worker's thread; the record is read once the exchange is over.
//
// Header only: a test program that includes it links the layer that holds
// the interface (qv_exchange, or a layer above it).
#pragma once

#include "PortLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// A printer the enumeration reports; its names are 8-bit text as the
// library writes them.
struct FakePrinter {
  std::string port;
  std::string deviceId;
  std::string printFile;
};

struct ScriptedRead {
  std::vector<std::uint8_t> bytes;
  int error = 0;  // errno after the read
  // A further piece of the reply before it; otherwise the piece is the
  // start of a reply and waits for the next time the port is opened.
  bool morePieces = false;
};

struct ReadCall {
  int count;
  int timeoutMs;
};

class FakePortLibrary : public qv::IPortLibrary {
 public:
  // ---- set up before use
  std::vector<FakePrinter> printers;
  // What USBPrintRefresh reports; unset: the number of printers. Numbers
  // beyond `printers` are printers whose queries fail (nothing is written).
  std::optional<int> refreshCount;
  // errno after USBPrintRefresh (EACCES: a printer this user may not open
  // was left out).
  int refreshErrno = 0;
  std::intptr_t openResult = 7;
  int openErrno = 0;        // errno after an open that gave -1
  int writeResult = -100;   // -100: every byte written
  // Replies: each read hands out the next piece.
  std::deque<ScriptedRead> reads;
  // What the drain reads (time-outs of 20 ms or less) find: data left over
  // from earlier exchanges. The replies above are not handed to them.
  std::deque<ScriptedRead> leftovers;
  // Data that never ends: every read is filled completely.
  bool endlessData = false;

  // ---- recorded
  int refreshes = 0;
  std::vector<int> bufferSizes;  // the sizes the callers said their buffers have
  int opens = 0;
  std::vector<int> openArgs;
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<int> writeTimeouts;
  std::vector<ReadCall> readCalls;
  int closes = 0;
  std::vector<std::intptr_t> closedPorts;

  int USBPrintRefresh() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++refreshes;
    errno = refreshErrno;
    return refreshCount ? *refreshCount : static_cast<int>(printers.size());
  }
  // Names are written without a terminator: the callers zero-fill their
  // buffers, and a fake that wrote one would hide a caller that does not.
  int GetUSBPrintFileName(int printer, char* fileName, unsigned int* size) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    bufferSizes.push_back(size ? static_cast<int>(*size) : -1);
    if (!Known(printer) || !size) return 0;
    Put(fileName, printers[static_cast<std::size_t>(printer)].printFile, *size);
    return 1;
  }
  int GetUSBHWID(int printer, char* portName, int portSize, char* deviceId, int deviceIdSize) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    bufferSizes.push_back(portSize);
    bufferSizes.push_back(deviceIdSize);
    if (!Known(printer)) return 0;
    Put(portName, printers[static_cast<std::size_t>(printer)].port, static_cast<unsigned>(std::max(portSize, 0)));
    Put(deviceId, printers[static_cast<std::size_t>(printer)].deviceId,
        static_cast<unsigned>(std::max(deviceIdSize, 0)));
    return 1;
  }
  std::intptr_t OpenPrinterUSBPort(int printerPlusOne) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++opens;
    openArgs.push_back(printerPlusOne);
    m_replyStarted = false;
    if (openResult == -1) errno = openErrno;
    return openResult;
  }
  int WritePort(std::intptr_t, const void* data, int count, int timeoutMs) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto p = static_cast<const std::uint8_t*>(data);
    writes.emplace_back(p, p + count);
    writeTimeouts.push_back(timeoutMs);
    return writeResult == -100 ? count : writeResult;
  }
  int ReadPort(std::intptr_t, void* buffer, int count, int timeoutMs) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    readCalls.push_back({count, timeoutMs});
    if (endlessData) {
      std::memset(buffer, 0x55, static_cast<std::size_t>(count));
      errno = 0;
      return count;
    }
    std::deque<ScriptedRead>& queue = timeoutMs <= 20 ? leftovers : reads;
    const bool ownReply = &queue == &leftovers || (!queue.empty() && queue.front().morePieces == m_replyStarted);
    if (queue.empty() || !ownReply) {
      errno = ETIMEDOUT;
      return 0;
    }
    ScriptedRead r = queue.front();
    queue.pop_front();
    if (&queue == &reads) m_replyStarted = true;
    const int n = std::min<int>(count, static_cast<int>(r.bytes.size()));
    std::memcpy(buffer, r.bytes.data(), static_cast<std::size_t>(n));
    if (n < static_cast<int>(r.bytes.size())) {
      // The rest comes with the next read.
      r.bytes.erase(r.bytes.begin(), r.bytes.begin() + n);
      r.morePieces = true;
      queue.push_front(r);
      errno = 0;
      return n;
    }
    errno = r.error;
    return n;
  }
  int CloseUSBPort(std::intptr_t port) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++closes;
    closedPorts.push_back(port);
    return 0;
  }

 private:
  bool Known(int printer) const { return printer >= 0 && printer < static_cast<int>(printers.size()); }
  static void Put(char* buffer, const std::string& text, unsigned size) {
    std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), size));
  }

  std::mutex m_mutex;
  bool m_replyStarted = false;
};

}  // namespace qv::test
