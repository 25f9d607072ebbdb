// The one door through which a session talks to a USB printer and gets an
// answer, and the writes that expect none.
#include "PrinterSession.h"

#include "DirectWrites.h"
#include "GlobalStrings.h"
#include "PortDiscovery.h"
#include "PortLibrary.h"
#include "PrinterExchange.h"
#include "UsbAccess.h"

#include <algorithm>
#include <array>

namespace qv {

PrinterSession::PortState PrinterSession::QueryPort() const {
  PortState state;
  state.known = GetPrinterPort(m_services.spooler, m_printerName, state.port, state.online);
  return state;
}

int PrinterSession::UsbPrinterOf(const std::string& port) {
  int refreshError = 0;
  const int printer = GetUSBPrinterIndex(m_services.ports, port, &refreshError);
  // Not listed: perhaps attached but out of this user's reach.
  if (printer == -1) {
    const std::string why = UsbAccessMessage(refreshError);
    if (!why.empty()) m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, why);
  }
  return printer;
}

bool PrinterSession::SendToUsb(const Bytes& bytes, int usbPrinter) {
  int openError = 0;
  if (SendToUSBPrinter(m_services.ports, bytes, usbPrinter, &openError)) return true;
  // No permission, or held by another program.
  const std::string why = UsbAccessMessage(openError);
  if (!why.empty()) m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, why);
  return false;
}

bool PrinterSession::SendRaw(const Bytes& bytes) {
  return SendRawToPrinter(m_services.spooler, m_printerName, bytes, "Printer setting job");
}

bool PrinterSession::Exchange(std::int32_t usbPrinter, const std::string& commandHex, std::uint8_t* reply,
                              std::int32_t replySize, std::int32_t& replyLength, bool readReply,
                              bool drainFirst, std::int32_t timeOutAdd, bool findHead) {
  const MenuHeader& globals = m_model->GlobalInfos();
  const std::int32_t timeOut = globals.AffirmReadDisable ? 1500 : globals.TimeOutPage + timeOutAdd;
  PrinterExchange worker(m_services.ports);
  worker.SetParameters(usbPrinter, commandHex, readReply, timeOut, 0, drainFirst, globals.SleepBeforeRead,
                       static_cast<std::uint32_t>(std::max(replyLength, 0)));
  worker.Start();
  m_frontEnd.WaitForExchange(worker);
  worker.WaitUntilFinished();  // whatever the front end did

  const ExchangeOutcome& outcome = worker.Outcome();
  m_readCount = RecordExchange(m_printerIni, outcome);
  m_lastExchangeSucceeded = outcome.succeeded;
  // A failed exchange switches confirmation reads off where the menu asks so.
  if (!outcome.succeeded && m_model->ReadOnLastFail() == 0 && m_readCount >= 1)
    m_model->SetAffirmReadDisableStatus(true);
  // A USB printer that could not be opened: say why, where the port library
  // knows (no permission, held by another program).
  if (!outcome.succeeded) {
    const std::string why = UsbAccessMessage(UsbAccessError(outcome.openError));
    if (!why.empty()) m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, why);
  }
  // A reply that cannot be delivered leaves replyLength 0 or unchanged and
  // the destination as it was; the callers' own checks reject it.
  if (readReply && outcome.succeeded && replyLength > 0) worker.GetData(reply, replySize, replyLength, findHead);
  return outcome.succeeded;
}

bool PrinterSession::ExchangeWithQueue(const std::string& commandHex, std::uint8_t* reply,
                                       std::int32_t replySize, std::int32_t& replyLength, bool readReply,
                                       bool drainFirst, std::int32_t timeOutAdd, bool findHead) {
  const PortState state = QueryPort();
  if (!state.online || state.port.find("USB") == std::string::npos) return false;
  const int printer = UsbPrinterOf(state.port);
  return Exchange(printer, commandHex, reply, replySize, replyLength, readReply, drainFirst, timeOutAdd,
                  findHead);
}

bool PrinterSession::QueueOnlineOrSay() {
  if (QueryPort().online) return true;
  m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterNotFound);
  return false;
}

bool PrinterSession::WritePrinter(const Bytes& bytes) {
  if (!QueueOnlineOrSay()) return false;
  std::int32_t unused = 0;
  return ExchangeWithQueue(BytesToHexStr(bytes.data(), bytes.size()), nullptr, 0, unused, false, false, 0, true);
}

bool PrinterSession::WriteAndReadPrinter(const Bytes& bytes, std::uint8_t* reply, std::int32_t replySize,
                                         std::int32_t& replyLength, bool findHead) {
  if (!QueueOnlineOrSay()) return false;
  return ExchangeWithQueue(BytesToHexStr(bytes.data(), bytes.size()), reply, replySize, replyLength, true, false,
                           10, findHead);
}

}  // namespace qv

namespace qv {

int PrinterSession::CardExchange(const Bytes& request, std::uint8_t* reply, int size) {
  std::int32_t n = size;
  if (!WriteAndReadPrinter(request, reply, size - 1, n, false)) return -1;
  return std::min<std::int32_t>(n, size);
}

std::optional<CardSettings> PrinterSession::ReadCardSettings(bool withHeight) {
  std::array<std::uint8_t, 512> reply{};
  const int n = CardExchange(CardReadRequest(withHeight), reply.data(), static_cast<int>(reply.size()));
  if (n < 12) return std::nullopt;
  return ParseCardReply(reply.data(), n, withHeight);
}

bool PrinterSession::StartCardMeasurement() { return WritePrinter(CardMeasureCommand()); }

std::optional<int> PrinterSession::ReadMeasuredHeight() {
  std::array<std::uint8_t, 512> reply{};
  const int n = CardExchange(CardMeasuredHeightRequest(), reply.data(), static_cast<int>(reply.size()));
  return ParseMeasuredHeight(reply.data(), n);
}

bool PrinterSession::WriteCardSettings(const CardChoices& choices) { return WritePrinter(CardSetCommand(choices)); }

}  // namespace qv
