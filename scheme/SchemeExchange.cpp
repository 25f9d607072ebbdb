// The one door through which the printer operations talk to a USB printer
// and get an answer.
#include "TSchemeOptions2.h"

#include "ExchangeWait.h"
#include "GlobalStrings.h"
#include "Messages.h"
#include "PortDiscovery.h"
#include "SharedState.h"
#include "UsbAccess.h"

namespace qv {

bool TSchemeOptions2::DoWriteAndReadPrinter(std::int32_t iUSBPrinter, const std::string& strWriteHex,
                                            std::uint8_t* pBufRead, std::int32_t nBufReadSize,
                                            std::int32_t& nBufRead, bool bReadData, bool bResetFirst,
                                            std::int32_t iTimeOutAdd, bool bFindHead) {
  std::int32_t timeOut = m_Sections.AffirmReadDisable ? 1500 : m_Sections.TimeOutPage + iTimeOutAdd;
  TRWPrinter worker(this);
  worker.SetParameters(iUSBPrinter, strWriteHex, bReadData, timeOut, 0, bResetFirst,
                       m_Sections.SleepBeforeRead, static_cast<std::uint32_t>(std::max(nBufRead, 0)));
  worker.Start();
  WaitForWorker(worker);
  bool result = worker.Result();
  // A USB printer that could not be opened: say why, where the port library
  // knows (no permission, held by another program).
  if (!result) ReportUsbOpenFailure();
  // A reply that cannot be delivered leaves nBufRead 0 or unchanged and the
  // destination as it was; the callers' own checks reject it.
  if (bReadData && result && nBufRead > 0) worker.GetData(pBufRead, nBufReadSize, nBufRead, bFindHead);
  return result;
}

bool TSchemeOptions2::DoWriteAndReadPrinter(const std::string& strPrinterName,
                                            const std::string& strWriteHex, std::uint8_t* pBufRead,
                                            std::int32_t nBufReadSize, std::int32_t& nBufRead,
                                            bool bReadData, bool bResetFirst, std::int32_t iTimeOutAdd,
                                            bool bFindHead) {
  std::string port;
  bool online = false;
  GetPrinterPort(strPrinterName, port, online);
  if (!online || port.find("USB") == std::string::npos) return false;
  int printer = GetUSBPrinterIndex(port);
  return DoWriteAndReadPrinter(printer, strWriteHex, pBufRead, nBufReadSize, nBufRead, bReadData,
                               bResetFirst, iTimeOutAdd, bFindHead);
}

namespace {

// The selected printer is online; when it is not, the user is told so.
bool SelectedPrinterOnline() {
  std::string port;
  bool online = false;
  GetPrinterPort(g_strPrinterName, port, online);
  if (!online)
    UserMessages().ShowMessage(TMessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterNotFound);
  return online;
}

}  // namespace

bool TSchemeOptions2::WritePrinter(const std::uint8_t* pBufWrite, std::int32_t nBufWrite) {
  if (!SelectedPrinterOnline()) return false;
  std::string hex = BytesToHexStr(pBufWrite, static_cast<std::size_t>(std::max(nBufWrite, 0)));
  std::int32_t unused = 0;
  return DoWriteAndReadPrinter(g_strPrinterName, hex, nullptr, 0, unused, false, false, 0, true);
}

bool TSchemeOptions2::WriteAndReadPrinter(const std::uint8_t* pBufWrite, std::int32_t nBufWrite,
                                          std::uint8_t* pBufRead, std::int32_t nBufReadSize,
                                          std::int32_t& nBufRead, bool bFindHead) {
  if (!SelectedPrinterOnline()) return false;
  std::string hex = BytesToHexStr(pBufWrite, static_cast<std::size_t>(std::max(nBufWrite, 0)));
  return DoWriteAndReadPrinter(g_strPrinterName, hex, pBufRead, nBufReadSize, nBufRead, true, false, 10,
                               bFindHead);
}

int TSchemeOptions2::FindReturnPrefix(const std::uint8_t* reply, std::int32_t n) const {
  return FindBytes(m_Sections.ReturnPrefix.data(), static_cast<int>(m_Sections.ReturnPrefix.size()), reply, n);
}

}  // namespace qv
