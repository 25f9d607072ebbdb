// A scripted stand-in for the port library: each read hands out the next
// scripted piece; everything the worker asks is recorded.
#pragma once

#include "PortLibrary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <deque>
#include <mutex>
#include <vector>

namespace qvtest {

struct TScriptedRead {
  std::vector<std::uint8_t> bytes;
  int error = 0;  // errno after the read
  // A further piece of the reply before it; otherwise the piece is the
  // start of a reply and waits for the next time the port is opened.
  bool morePieces = false;
};

struct TReadCall {
  int count;
  int timeoutMs;
};

class TFakePortLibrary : public qv::IPortLibrary {
 public:
  // Set up before the exchange.
  std::intptr_t openResult = 7;
  int writeResult = -100;  // -100: all bytes written
  std::deque<TScriptedRead> reads;
  // What the drain reads (time-outs of 20 ms or less) find: data left over
  // from earlier exchanges. The replies above are not handed to them.
  std::deque<TScriptedRead> leftovers;
  // Data that never ends: every read is filled completely.
  bool endlessData = false;
  // Printers the enumeration reports.
  struct TPrinter {
    std::string port, deviceId, printFile;
  };
  std::vector<TPrinter> printers;

  // Recorded.
  int opens = 0, closes = 0;
  std::vector<int> openArgs;
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<TReadCall> readCalls;

  int USBPrintRefresh() override { return static_cast<int>(printers.size()); }
  int GetUSBPrintFileName(int i, char* name, unsigned int* size) override {
    if (i < 0 || i >= static_cast<int>(printers.size()) || !size || *size == 0) return 0;
    std::snprintf(name, *size, "%s", printers[i].printFile.c_str());
    return 1;
  }
  int GetUSBHWID(int i, char* port, int portSize, char* id, int idSize) override {
    if (i < 0 || i >= static_cast<int>(printers.size())) return 0;
    std::snprintf(port, static_cast<std::size_t>(portSize), "%s", printers[i].port.c_str());
    std::snprintf(id, static_cast<std::size_t>(idSize), "%s", printers[i].deviceId.c_str());
    return 1;
  }
  std::intptr_t OpenPrinterUSBPort(int printerPlusOne) override {
    std::lock_guard<std::mutex> l(m);
    ++opens;
    openArgs.push_back(printerPlusOne);
    replyStarted = false;
    return openResult;
  }
  int WritePort(std::intptr_t, const void* data, int count, int) override {
    std::lock_guard<std::mutex> l(m);
    auto p = static_cast<const std::uint8_t*>(data);
    writes.emplace_back(p, p + count);
    return writeResult == -100 ? count : writeResult;
  }
  int ReadPort(std::intptr_t, void* buffer, int count, int timeoutMs) override {
    std::lock_guard<std::mutex> l(m);
    readCalls.push_back({count, timeoutMs});
    if (endlessData) {
      std::memset(buffer, 0x55, static_cast<std::size_t>(count));
      errno = 0;
      return count;
    }
    std::deque<TScriptedRead>& queue = timeoutMs <= 20 ? leftovers : reads;
    bool ownReply = &queue == &leftovers || (!queue.empty() && queue.front().morePieces == replyStarted);
    if (queue.empty() || !ownReply) {
      errno = ETIMEDOUT;
      return 0;
    }
    TScriptedRead r = queue.front();
    queue.pop_front();
    if (&queue == &reads) replyStarted = true;
    int n = std::min<int>(count, static_cast<int>(r.bytes.size()));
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
  int CloseUSBPort(std::intptr_t) override {
    std::lock_guard<std::mutex> l(m);
    ++closes;
    return 0;
  }

 private:
  std::mutex m;
  bool replyStarted = false;
};

}  // namespace qvtest
