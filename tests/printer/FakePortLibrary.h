// A scripted stand-in for the port library: each read hands out the next
// scripted piece; everything the worker asks is recorded.
#pragma once

#include "PortLibrary.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace qvtest {

struct TScriptedRead {
  std::vector<std::uint8_t> bytes;
  int error = 0;  // errno after the read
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
  // Data that never ends: every read is filled completely.
  bool endlessData = false;

  // Recorded.
  int opens = 0, closes = 0;
  std::vector<int> openArgs;
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<TReadCall> readCalls;

  int USBPrintRefresh() override { return 0; }
  int GetUSBPrintFileName(int, char*, unsigned int*) override { return 0; }
  int GetUSBHWID(int, char*, int, char*, int) override { return 0; }
  std::intptr_t OpenPrinterUSBPort(int printerPlusOne) override {
    std::lock_guard<std::mutex> l(m);
    ++opens;
    openArgs.push_back(printerPlusOne);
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
    if (reads.empty()) {
      errno = ETIMEDOUT;
      return 0;
    }
    TScriptedRead r = reads.front();
    reads.pop_front();
    int n = std::min<int>(count, static_cast<int>(r.bytes.size()));
    std::memcpy(buffer, r.bytes.data(), static_cast<std::size_t>(n));
    if (n < static_cast<int>(r.bytes.size())) {
      // The rest comes with the next read.
      r.bytes.erase(r.bytes.begin(), r.bytes.begin() + n);
      reads.push_front(r);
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
};

}  // namespace qvtest
