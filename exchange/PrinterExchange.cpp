/*
 * Carries out one command to a printer, with or without a reply, and records how it went.
 * SetParameters comes first; then Start runs Execute on a worker thread, or RunHere runs it on the
 * caller's. Execute either hands the request to a link or opens, writes, reads and closes a USB
 * port itself. Finish then publishes the end to waiters and to the registered callback. Reply and
 * outcome are written without a lock, so they should be read only once the exchange has finished.
 */
#include "PrinterExchange.h"

#include "PortLibrary.h"
#include "ProfileFile.h"

#include <algorithm>
#include <limits>
#include <cerrno>
#include <utility>

namespace qv {
namespace {

constexpr std::uint8_t kCommandHead[] = {0x1B, 0x1D, 0x1E};

void SleepMs(std::uint32_t ms) {
  if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One ReadPort call with errno cleared first; the count is kept within what
// was asked, whatever the library answers.
int ReadOnce(IPortLibrary& lib, std::intptr_t handle, std::uint8_t* dst, int ask, int timeoutMs,
             int& error) {
  // A successful call need not reset errno, so an old value would be taken for this read's
  // failure.
  errno = 0;
  int n = lib.ReadPort(handle, dst, ask, timeoutMs);
  error = errno;
  if (n < 0) {
    // A negative count without an errno still has to reach the caller as an error, since the count
    // itself becomes 0.
    if (error == 0) error = EIO;
    n = 0;
  }
  return std::min(n, ask);
}

}  // namespace

PrinterExchange::~PrinterExchange() {
  // Destroying a joinable std::thread ends the program. The price is that the destructor waits
  // until the exchange is over.
  if (m_thread.joinable()) m_thread.join();
}

void PrinterExchange::SetParameters(std::int32_t usbPrinter, const std::string& commandHex,
                               bool readReply, std::int32_t timeoutMs, std::int32_t leastBytes,
                               bool drainFirst, std::uint32_t pauseBeforeReadMs,
                               std::uint32_t bytesWanted) {
  m_usbPrinter = usbPrinter;
  m_commandHex = commandHex;
  m_readReply = readReply;
  m_timeoutMs = timeoutMs;
  m_leastBytes = leastBytes;
  m_drainFirst = drainFirst;
  // There is no separate parameter for reading all: an exchange that drains first also reads on
  // until silence.
  m_readAll = drainFirst;
  m_pauseBeforeReadMs = pauseBeforeReadMs;
  m_bytesWanted = bytesWanted;
  m_command = WorkerHexToBytes(commandHex);
}

void PrinterExchange::Start() {
  // Call once per object: assigning to m_thread while it is still joinable would terminate the
  // program.
  m_thread = std::thread([this] {
    Execute();
    Finish();
  });
}

void PrinterExchange::RunHere() {
  Execute();
  Finish();
}

void PrinterExchange::Finish() {
  // Stored before m_finished, so whoever sees the flag set also sees the time.
  m_finishedAt = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(m_doneMutex);
    m_finished = true;
    // Emptied before the call, so the callback runs at most once. It runs under m_doneMutex and
    // must not wait on or register with this object, which would deadlock.
    if (m_wake) std::exchange(m_wake, nullptr)();
  }
  m_doneCv.notify_all();
}

Bytes PrinterExchange::ReplyBytes() const {
  // A failed write leaves -2 in m_replyLength; the clamp turns that into an empty reply.
  return Bytes(m_buffer.begin(), m_buffer.begin() + std::clamp<std::int32_t>(m_replyLength, 0, kBufSize));
}

void PrinterExchange::NotifyWhenFinished(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(m_doneMutex);
  // Finish sets the flag under the same mutex, so a callback is either run here or stored in time
  // for Finish to run it. An empty function removes a stored one.
  if (wake && m_finished) {
    wake();
    return;
  }
  m_wake = std::move(wake);
}

bool PrinterExchange::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_doneMutex);
  return m_doneCv.wait_for(lock, timeout, [this] { return m_finished.load(); });
}

void PrinterExchange::WaitUntilFinished() {
  std::unique_lock<std::mutex> lock(m_doneMutex);
  m_doneCv.wait(lock, [this] { return m_finished.load(); });
}

void PrinterExchange::Execute() {
  m_outcome = {};
  if (m_link) {
    // The link does its own opening and closing; only its trace is carried over, and m_ports is
    // not needed.
    m_linkResult = m_link->Exchange(m_request);
    m_outcome.portOpened = m_linkResult.trace.opened;
    m_outcome.readAttempted = m_linkResult.trace.readAttempted;
    m_outcome.succeeded = m_linkResult.trace.succeeded;
    return;
  }
  IPortLibrary& lib = *m_ports;
  std::intptr_t handle = -1;
  if (m_usbPrinter >= 0) {
    errno = 0;
    // The library counts from 1 here, so printer 0 is opened as 1.
    handle = lib.OpenPrinterUSBPort(m_usbPrinter + 1);
    if (handle == -1) m_outcome.openError = errno;
  }
  if (handle == -1) return;
  m_outcome.portOpened = true;
  int error = 0;
  if (m_drainFirst) {
    // Whatever the printer still had to send from earlier exchanges.
    for (int i = 0; i < kDrainReads; ++i)
      m_replyLength = ReadOnce(lib, handle, m_buffer.data(), kBufSize - 1, kDrainReadMs, error);
    m_replyLength = ReadOnce(lib, handle, m_buffer.data(), kBufSize - 1, kDrainLastReadMs, error);
    SleepMs(kDrainPauseMs);
  }
  const auto len = static_cast<std::int32_t>(m_command.size());
  // m_replyLength briefly holds the count written. A 12-byte command must give 12; with 7 or -2 no
  // reply is read and succeeded stays false, but the port is still closed.
  if (!m_command.empty()) m_replyLength = lib.WritePort(handle, m_command.data(), len, 2000);

  if (m_replyLength == len) {
    if (m_readReply) ReadReply(lib, handle);
    else m_outcome.succeeded = true;
  }
  m_commandHex.clear();
  lib.CloseUSBPort(handle);
}

void PrinterExchange::ReadReply(IPortLibrary& lib, std::intptr_t handle) {
  m_outcome.readAttempted = true;
  SleepMs(m_pauseBeforeReadMs);
  int error = 0;
  int ask = static_cast<int>(std::min<std::uint32_t>(m_bytesWanted, kBufSize));
  m_lastRead = ReadOnce(lib, handle, m_buffer.data(), ask, m_timeoutMs, error);
  m_replyLength = m_lastRead;
  // Bytes that came with the error stay in the buffer and are counted, though the exchange is not
  // a success.
  if (error != 0) return;
  // Read-all: keep reading until the printer has been silent for 100 ms or
  // the buffer is full.
  while (m_readAll && m_replyLength < kBufSize) {
    int room = kBufSize - m_replyLength;
    int k = ReadOnce(lib, handle, m_buffer.data() + m_replyLength,
                     static_cast<int>(std::min<std::uint32_t>(m_bytesWanted, room)), kReadAllSilenceMs, error);
    // Added before the error test so that bytes arriving with a time-out are kept. Silence ends
    // the loop without spoiling the result: reads of 16, 8 and 0 bytes give 24, which succeeds
    // when at least 20 were wanted, and m_lastRead stays 8.
    m_replyLength += k;
    if (error != 0 || k == 0) break;
    m_lastRead = k;
  }
  m_outcome.succeeded = m_replyLength >= m_leastBytes;
}

std::int32_t RecordExchange(const std::string& printerIni, const ExchangeOutcome& outcome) {
  if (printerIni.empty()) return 0;
  std::int32_t count = 0;
  if (!outcome.portOpened) {
    // A port that never opened changes nothing in the file; the stored count is only reported.
    if (auto f = ProfileFile::Load(printerIni)) count = f->ReadInteger("ReadPrinter", "Count", 0);
    return count;
  }
  UpdateProfileFile(printerIni, [&](const ProfileFile* current, ProfileChanges& out) {
    // Taken from the profile being updated. A stored 41 becomes 42 if a read was attempted; a
    // write-only exchange leaves 41 but still sets "Last".
    count = current ? current->ReadInteger("ReadPrinter", "Count", 0) : 0;
    // The count stops at its largest value rather than wrap to a negative one.
    if (outcome.readAttempted && count < std::numeric_limits<std::int32_t>::max()) ++count;
    out.Set("ReadPrinter", "Count", std::to_string(count));
    out.Set("ReadPrinter", "Last", outcome.succeeded ? "-1" : "0");
  });
  return count;
}

bool PrinterExchange::GetData(std::uint8_t* reply, std::int32_t replySize, std::int32_t& replyLength,
                         bool findHead) const {
  if (m_replyLength > replySize + 1) {
    replyLength = 0;
    return false;
  }
  if (!findHead) {
    std::copy_n(m_buffer.data(), m_replyLength, reply);
    replyLength = m_replyLength;
    return true;
  }
  int head = FindBytes(kCommandHead, 3, m_buffer.data(), m_replyLength);
  // Without the head, reply and replyLength are left as they were.
  if (head < 0) return false;
  // Drops what precedes the head but keeps the head itself: found at 5 in a 20-byte reply, it
  // gives 15 bytes.
  std::copy(m_buffer.data() + head, m_buffer.data() + m_replyLength, reply);
  replyLength = m_replyLength - head;
  return true;
}

}  // namespace qv
