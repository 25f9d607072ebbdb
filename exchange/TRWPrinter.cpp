/*
 * Sends one command to a USB printer from a worker thread and keeps the reply for the owner.
 * SetParameters fills plain fields, Start launches Execute, and setting m_bFinished hands the
 * buffer and the outcome back to the owner. m_nRet passes from step to step: it holds a drain
 * count, then the written count, then the reply length that GetData uses. RecordExchange needs no
 * printer object, only the outcome.
 */
#include "TRWPrinter.h"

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
  // A stale errno would make a good read look failed, since ReadReply takes a nonzero error as
  // failure.
  errno = 0;
  int n = lib.ReadPort(handle, dst, ask, timeoutMs);
  error = errno;
  if (n < 0) {
    if (error == 0) error = EIO;
    n = 0;
  }
  // Without this bound, an oversized count would push m_nRet past the end of m_Buf.
  return std::min(n, ask);
}

}  // namespace

TRWPrinter::~TRWPrinter() {
  // The worker uses this object's fields up to its last step, so they must outlive it.
  if (m_Thread.joinable()) m_Thread.join();
}

void TRWPrinter::SetParameters(std::int32_t iUSBPrinter, const std::string& strWriteHex,
                               bool bReadData, std::int32_t iTimeOut, std::int32_t iLeastByte,
                               bool bResetFirst, std::uint32_t dwReadWait,
                               std::uint32_t dwReadData) {
  // No lock guards these fields, so a call after Start would race with the worker. Execute sends
  // m_pBuf, not the hex text.
  m_iUSBPrinter = iUSBPrinter;
  m_strWriteHex = strWriteHex;
  m_bReadData = bReadData;
  m_iTimeOut = iTimeOut;
  m_iLeastByte = iLeastByte;
  m_bResetFirst = bResetFirst;
  m_bMultiReadRetry = bResetFirst;
  m_dwReadWait = dwReadWait;
  m_dwReadData = dwReadData;
  m_pBuf = WorkerHexToBytes(strWriteHex);
}

void TRWPrinter::Start() {
  m_Thread = std::thread([this] {
    Execute();
    // Written before the flag, so whoever sees Finished() true also sees the time.
    m_FinishedAt = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(m_DoneMutex);
      m_bFinished = true;
      // Runs with the lock held, which makes a withdrawal wait for a running wake. The mutex is
      // not recursive: a wake that calls NotifyWhenFinished or a wait on this object would
      // deadlock.
      if (m_Wake) std::exchange(m_Wake, nullptr)();
    }
    m_DoneCv.notify_all();
  });
}

void TRWPrinter::NotifyWhenFinished(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(m_DoneMutex);
  if (wake && m_bFinished) {
    wake();
    return;
  }
  m_Wake = std::move(wake);
}

bool TRWPrinter::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_DoneMutex);
  return m_DoneCv.wait_for(lock, timeout, [this] { return m_bFinished.load(); });
}

void TRWPrinter::WaitUntilFinished() {
  std::unique_lock<std::mutex> lock(m_DoneMutex);
  m_DoneCv.wait(lock, [this] { return m_bFinished.load(); });
}

void TRWPrinter::Execute() {
  IPortLibrary& lib = GetPortLibrary();
  m_Outcome = {};
  std::intptr_t handle = -1;
  if (m_iUSBPrinter >= 0) {
    errno = 0;
    // The index counts from 0 and the port from 1: index 0 opens port 1. A negative index skips
    // the call and leaves openError 0.
    handle = lib.OpenPrinterUSBPort(m_iUSBPrinter + 1);
    if (handle == -1) m_Outcome.openError = errno;
  }
  if (handle == -1) return;
  m_Outcome.portOpened = true;
  int error = 0;
  if (m_bResetFirst) {
    // Whatever the printer still had to send from earlier exchanges.
    for (int i = 0; i < kDrainReads; ++i)
      m_nRet = ReadOnce(lib, handle, m_Buf.data(), kBufSize - 1, kDrainReadMs, error);
    m_nRet = ReadOnce(lib, handle, m_Buf.data(), kBufSize - 1, kDrainLastReadMs, error);
    SleepMs(kDrainPauseMs);
  }
  const auto len = static_cast<std::int32_t>(m_pBuf.size());
  if (!m_pBuf.empty()) m_nRet = lib.WritePort(handle, m_pBuf.data(), len, 2000);

  // A short or failed write skips the reply and leaves succeeded false, but still reaches the
  // close below.
  if (m_nRet == len) {
    if (m_bReadData) ReadReply(lib, handle);
    else m_Outcome.succeeded = true;
  }
  m_strWriteHex.clear();
  lib.CloseUSBPort(handle);
}

void TRWPrinter::ReadReply(IPortLibrary& lib, std::intptr_t handle) {
  m_Outcome.readAttempted = true;
  SleepMs(m_dwReadWait);
  int error = 0;
  int ask = static_cast<int>(std::min<std::uint32_t>(m_dwReadData, kBufSize));
  m_iLastRead = ReadOnce(lib, handle, m_Buf.data(), ask, m_iTimeOut, error);
  m_nRet = m_iLastRead;
  if (error != 0) return;
  // Read-all: keep reading until the printer has been silent for 100 ms or
  // the buffer is full.
  while (m_bMultiReadRetry && m_nRet < kBufSize) {
    // With 32000 bytes held the room is 768, so a larger m_dwReadData cannot overrun the buffer.
    int room = kBufSize - m_nRet;
    int k = ReadOnce(lib, handle, m_Buf.data() + m_nRet,
                     static_cast<int>(std::min<std::uint32_t>(m_dwReadData, room)), kReadAllSilenceMs, error);
    m_nRet += k;
    if (error != 0 || k == 0) break;
    m_iLastRead = k;
  }
  // An error after the first read only ends the loop, and what came still counts: 6 bytes, then 5,
  // then silence give 11, enough for a least count of 10.
  m_Outcome.succeeded = m_nRet >= m_iLeastByte;
}

std::int32_t RecordExchange(const std::string& printerIni, const ExchangeOutcome& outcome) {
  if (printerIni.empty()) return 0;
  std::int32_t count = 0;
  if (!outcome.portOpened) {
    if (auto f = TProfileFile::Load(printerIni)) count = f->ReadInteger("ReadPrinter", "Count", 0);
    return count;
  }
  UpdateProfileFile(printerIni, [&](const TProfileFile* current, ProfileChanges& out) {
    // Read inside the update rather than before it, so that a count another process has just
    // written is not lost.
    count = current ? current->ReadInteger("ReadPrinter", "Count", 0) : 0;
    // The count stops at its largest value rather than wrap to a negative one.
    if (outcome.readAttempted && count < std::numeric_limits<std::int32_t>::max()) ++count;
    out.Set("ReadPrinter", "Count", std::to_string(count));
    out.Set("ReadPrinter", "Last", outcome.succeeded ? "-1" : "0");
  });
  return count;
}

bool TRWPrinter::GetData(std::uint8_t* pBufRead, std::int32_t nBufReadSize, std::int32_t& nBufRead,
                         bool bFindHead) const {
  // A size of 100 accepts 101 bytes and refuses 102. The whole reply is measured, even when
  // bFindHead would deliver less.
  if (m_nRet > nBufReadSize + 1) {
    nBufRead = 0;
    return false;
  }
  if (!bFindHead) {
    std::copy_n(m_Buf.data(), m_nRet, pBufRead);
    nBufRead = m_nRet;
    return true;
  }
  int head = FindBytes(kCommandHead, 3, m_Buf.data(), m_nRet);
  if (head < 0) return false;
  std::copy(m_Buf.data() + head, m_Buf.data() + m_nRet, pBufRead);
  nBufRead = m_nRet - head;
  return true;
}

}  // namespace qv
