// PrinterExchange: one exchange with a USB printer on a thread of its own.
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

#include "base/HexText.h"
#include "Link.h"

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
  bool succeeded = false;      // PrinterExchange::Result
  int openError = 0;           // errno of a failed open (EACCES, EBUSY, ...)
};

class PrinterExchange {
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

  // An exchange through `ports`, which must outlive it.
  explicit PrinterExchange(IPortLibrary& ports) : m_ports(&ports) {}
  // An exchange of `request` on `link` (which must outlive it): the thread
  // runs link.Exchange(request); LinkResult() holds what came of it.
  PrinterExchange(ILink& link, ExchangeRequest request) : m_link(&link), m_request(std::move(request)) {}
  ~PrinterExchange();  // waits for the thread when it was started
  PrinterExchange(const PrinterExchange&) = delete;
  PrinterExchange& operator=(const PrinterExchange&) = delete;

  // Called once before Start. The command is converted with the worker
  // conversion (an invalid pair is sent as 00). drainFirst also selects
  // read-all mode.
  void SetParameters(std::int32_t usbPrinter, const std::string& commandHex, bool readReply,
                     std::int32_t timeoutMs, std::int32_t leastBytes, bool drainFirst,
                     std::uint32_t pauseBeforeReadMs, std::uint32_t bytesWanted);
  void Start();
  // Runs the exchange on the calling thread instead (a link that is itself
  // run on a worker thread); Finished() afterwards.
  void RunHere();
  // Read-all mode on its own (SetParameters ties it to drainFirst).
  void SetReadAll(bool readAll) { m_readAll = readAll; }
  bool Finished() const { return m_finished.load(); }
  // When the thread's work ended; valid once Finished() is true.
  std::chrono::steady_clock::time_point FinishedAt() const { return m_finishedAt; }
  // Waits at most `timeout` for the thread's end; true when it has ended.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Blocks until the thread has ended.
  void WaitUntilFinished();
  // `wake` is called once when the thread ends: at once, on the caller's
  // thread, when it has already ended; otherwise on the worker thread right
  // after its end. An empty function withdraws an earlier one; once this
  // returns, a withdrawn function is not running and will not be called.
  void NotifyWhenFinished(std::function<void()> wake);

  // Copies the reply to reply, which holds replySize + 1 bytes. A reply
  // longer than that: replyLength = 0, false. findHead: deliver from the first
  // 1B 1D 1E on; none found: false with replyLength and the destination
  // unchanged. Call only after the thread has finished.
  bool GetData(std::uint8_t* reply, std::int32_t replySize, std::int32_t& replyLength,
               bool findHead) const;

  // The bytes the worker read (before any framing). Call only after the
  // thread has finished.
  Bytes ReplyBytes() const;
  // The result of a link exchange; call only after the thread has finished.
  const ExchangeResult& LinkResult() const { return m_linkResult; }

  bool Result() const { return m_outcome.succeeded; }
  std::int32_t ReplyLength() const { return m_replyLength; }
  const ExchangeOutcome& Outcome() const { return m_outcome; }

 protected:
  void Execute();

 private:
  void ReadReply(IPortLibrary& lib, std::intptr_t handle);

  void Finish();

  std::int32_t m_usbPrinter = 0;
  IPortLibrary* m_ports = nullptr;
  ILink* m_link = nullptr;
  ExchangeRequest m_request;
  ExchangeResult m_linkResult;
  std::string m_commandHex;
  std::int32_t m_timeoutMs = 0;
  std::int32_t m_leastBytes = 0;
  std::int32_t m_lastRead = 0;
  std::array<std::uint8_t, kBufSize> m_buffer{};
  Bytes m_command;
  std::int32_t m_replyLength = 0;
  bool m_readReply = false;
  bool m_readAll = false;
  std::uint32_t m_bytesWanted = 0;
  bool m_drainFirst = false;
  std::uint32_t m_pauseBeforeReadMs = 0;
  ExchangeOutcome m_outcome;

  std::thread m_thread;
  std::mutex m_doneMutex;  // guards the end notification below
  std::condition_variable m_doneCv;
  std::function<void()> m_wake;
  std::atomic<bool> m_finished{false};
  std::chrono::steady_clock::time_point m_finishedAt{};
};

// The per-printer file's record of the exchanges, [ReadPrinter] Count and
// Last, after one exchange: when the port was opened, Count grows by one for
// a read (stopping at its largest value) and Last says whether the exchange
// succeeded, in one step that other processes on the same file cannot
// interleave. Returns the Count afterwards (as the file holds it when the
// port was not opened; 0 without a file name).
std::int32_t RecordExchange(const std::string& printerIni, const ExchangeOutcome& outcome);

}  // namespace qv
