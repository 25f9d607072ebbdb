// TRWPrinter: one exchange with a USB printer on a thread of its own.
//
// The exchange runs on its own short-lived thread so that the windows keep
// working while a printer takes seconds to answer: the owner starts it and
// waits while window messages keep flowing. The worker opens the port,
// optionally drains what the printer still had to say, writes one command,
// optionally reads the reply (once, or in read-all mode until the printer has
// been silent for 100 ms) and closes the port.
//
// The worker touches nothing but its own fields: it gets everything through
// SetParameters before Start, and its owner reads the outcome only after the
// thread has finished. Recording the exchange in the per-printer file
// (RecordExchange below) is the owner's, on its own thread.
#pragma once

#include "HexText.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qv {

class IPortLibrary;

// What an exchange did, for its owner's bookkeeping.
struct ExchangeOutcome {
  bool portOpened = false;     // the port library gave a handle
  bool readAttempted = false;  // the command went out whole and a reply was read
  bool succeeded = false;      // TRWPrinter::Result
  int openError = 0;           // errno of a failed open (EACCES, EBUSY, ...)
};

class TRWPrinter {
 public:
  static constexpr int kBufSize = 32768;
  // The fixed pauses of an exchange (the menu sets the others): read-all
  // mode first drains what the printer still had to say, kDrainReads reads
  // of kDrainReadMs, one of kDrainLastReadMs, then a pause of kDrainPauseMs;
  // and it ends a reply after kReadAllSilenceMs of silence.
  static constexpr int kDrainReads = 5;
  static constexpr int kDrainReadMs = 10;
  static constexpr int kDrainLastReadMs = 20;
  static constexpr int kDrainPauseMs = 20;
  static constexpr int kReadAllSilenceMs = 100;

  TRWPrinter() = default;
  ~TRWPrinter();  // waits for the thread when it was started
  TRWPrinter(const TRWPrinter&) = delete;
  TRWPrinter& operator=(const TRWPrinter&) = delete;

  // Called once before Start. The command is converted with the worker
  // conversion (an invalid pair is sent as 00). bResetFirst also selects
  // read-all mode.
  void SetParameters(std::int32_t iUSBPrinter, const std::string& strWriteHex, bool bReadData,
                     std::int32_t iTimeOut, std::int32_t iLeastByte, bool bResetFirst,
                     std::uint32_t dwReadWait, std::uint32_t dwReadData);
  void Start();
  bool Finished() const { return m_bFinished.load(); }
  // When the thread's work ended; valid once Finished() is true.
  std::chrono::steady_clock::time_point FinishedAt() const { return m_FinishedAt; }
  // Waits at most `timeout` for the thread's end; true when it has ended.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Blocks until the thread has ended.
  void WaitUntilFinished();
  // `wake` is called once when the thread ends: at once, on the caller's
  // thread, when it has already ended; otherwise on the worker thread right
  // after its end. An empty function withdraws an earlier one; once this
  // returns, a withdrawn function is not running and will not be called.
  void NotifyWhenFinished(std::function<void()> wake);

  // Copies the reply to pBufRead, which holds nBufReadSize + 1 bytes. A reply
  // longer than that: nBufRead = 0, false. bFindHead: deliver from the first
  // 1B 1D 1E on; none found: false with nBufRead and the destination
  // unchanged. Call only after the thread has finished.
  bool GetData(std::uint8_t* pBufRead, std::int32_t nBufReadSize, std::int32_t& nBufRead,
               bool bFindHead) const;

  bool Result() const { return m_Outcome.succeeded; }
  std::int32_t ReplyLength() const { return m_nRet; }
  const ExchangeOutcome& Outcome() const { return m_Outcome; }

 protected:
  void Execute();

 private:
  void ReadReply(IPortLibrary& lib, std::intptr_t handle);

  std::int32_t m_iUSBPrinter = 0;
  std::string m_strWriteHex;
  std::int32_t m_iTimeOut = 0;
  std::int32_t m_iLeastByte = 0;
  std::int32_t m_iLastRead = 0;
  std::array<std::uint8_t, kBufSize> m_Buf{};
  TBytes m_pBuf;
  std::int32_t m_nRet = 0;
  bool m_bReadData = false;
  bool m_bMultiReadRetry = false;
  std::uint32_t m_dwReadData = 0;
  bool m_bResetFirst = false;
  std::uint32_t m_dwReadWait = 0;
  ExchangeOutcome m_Outcome;

  std::thread m_Thread;
  std::mutex m_DoneMutex;  // guards the end notification below
  std::condition_variable m_DoneCv;
  std::function<void()> m_Wake;
  std::atomic<bool> m_bFinished{false};
  std::chrono::steady_clock::time_point m_FinishedAt{};
};

// The per-printer file's record of the exchanges, [ReadPrinter] Count and
// Last, after one exchange: when the port was opened, Count grows by one for
// a read (stopping at its largest value) and Last says whether the exchange
// succeeded, in one step that other processes on the same file cannot
// interleave. Returns the Count afterwards (as the file holds it when the
// port was not opened; 0 without a file name).
std::int32_t RecordExchange(const std::string& printerIni, const ExchangeOutcome& outcome);

}  // namespace qv
