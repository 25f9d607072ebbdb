// The one door through which a session talks to a USB printer and gets an
// answer, and the writes that expect none.
#include "PrinterSession.h"

#include "DirectWrites.h"
#include "GlobalStrings.h"
#include "PortDiscovery.h"
#include "PortLibrary.h"
#include "PortNames.h"
#include "PrinterExchange.h"
#include "Spooler.h"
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

void PrinterSession::NoteFault(const ExchangeResult& result) {
  m_lastFault = result.fault;
  m_lastError = result.message;
}

ExchangeResult PrinterSession::RunExchange(ILink& link, const ExchangeRequest& request) {
  PrinterExchange worker(link, request);
  worker.Start();
  m_frontEnd.WaitForExchange(worker);
  worker.WaitUntilFinished();  // whatever the front end did

  const ExchangeResult& result = worker.LinkResult();
  const ExchangeOutcome& outcome = worker.Outcome();
  m_readCount = RecordExchange(m_printerIni, outcome);
  m_lastExchangeSucceeded = outcome.succeeded;
  // A failed exchange switches confirmation reads off where the menu asks so.
  if (!outcome.succeeded && m_model->ReadOnLastFail() == 0 && m_readCount >= 1)
    m_model->SetAffirmReadDisableStatus(true);
  NoteFault(result);
  // A printer that could not be reached: say why, where the link knows (no
  // permission, held by another program, busy, unplugged).
  if (!outcome.succeeded && !result.message.empty())
    m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, result.message);
  return result;
}

ExchangeResult PrinterSession::Exchange(const ExchangeRequest& request) {
  if (!m_link) {
    ExchangeResult none;
    none.fault = LinkFault::Gone;
    NoteFault(none);
    return none;
  }
  return RunExchange(*m_link, request);
}

std::int32_t PrinterSession::ReadTimeout(std::int32_t timeOutAdd) const {
  const MenuHeader& globals = m_model->GlobalInfos();
  return globals.AffirmReadDisable ? 1500 : globals.TimeOutPage + timeOutAdd;
}

// The exchange of the buffer interface: the request its arguments mean, and
// the reply delivered into the caller's buffer. A reply that cannot be
// delivered leaves replyLength 0 (too long) or unchanged (no frame head) and
// the destination as it was; the callers' own checks reject it.
bool PrinterSession::BufferExchange(ILink& link, const std::string& commandHex, std::uint8_t* reply,
                                    std::int32_t replySize, std::int32_t& replyLength, bool readReply,
                                    bool drainFirst, std::int32_t timeOutAdd, bool findHead) {
  ExchangeRequest request;
  request.bytes = WorkerHexToBytes(commandHex);
  request.drainFirst = drainFirst;
  request.reply.timeoutMs = ReadTimeout(timeOutAdd);
  request.reply.pauseBeforeMs = m_model->GlobalInfos().SleepBeforeRead;
  request.reply.linger = drainFirst;
  if (readReply) {
    request.reply.maxBytes = static_cast<std::size_t>(std::max(replySize, 0)) + 1;
    request.reply.askBytes = static_cast<std::size_t>(std::max(replyLength, 0));
    request.reply.fromHead = findHead;
  }
  const ExchangeResult result = RunExchange(link, request);
  if (readReply && result.trace.succeeded && replyLength > 0) {
    if (result.Ok()) {
      std::copy(result.reply.begin(), result.reply.end(), reply);
      replyLength = static_cast<std::int32_t>(result.reply.size());
    } else if (result.fault == LinkFault::Overflow) {
      replyLength = 0;
    }
  }
  return result.trace.succeeded;
}

bool PrinterSession::Exchange(std::int32_t usbPrinter, const std::string& commandHex, std::uint8_t* reply,
                              std::int32_t replySize, std::int32_t& replyLength, bool readReply,
                              bool drainFirst, std::int32_t timeOutAdd, bool findHead) {
  const std::unique_ptr<ILink> link = MakeUsbLink(m_services.ports, usbPrinter, m_port);
  return BufferExchange(*link, commandHex, reply, replySize, replyLength, readReply, drainFirst, timeOutAdd, findHead);
}

ILink* PrinterSession::QueueLink(std::unique_ptr<ILink>& holder) {
  const std::optional<SpoolerPrinterInfo> info = m_services.spooler.GetPrinterInfo(m_printerName);
  if (!info || !info->Online) return nullptr;
  const std::string port = PortNameFromDeviceUri(info->DeviceUri);
  if (LinkKindOfUri(info->DeviceUri) == "usb") {
    // The USB printer is looked for afresh every time.
    holder = MakeUsbLink(m_services.ports, UsbPrinterOf(port), port);
    return holder.get();
  }
  if (m_link && m_route != SettingsRoute::PortFile && info->DeviceUri == m_deviceUri)
    return m_link->CanRead() ? m_link.get() : nullptr;
  LinkPlace place;
  place.ports = &m_services.ports;
  place.spooler = &m_services.spooler;
  place.queue = m_printerName;
  holder = MakeLink(info->DeviceUri, place);
  return holder->CanRead() ? holder.get() : nullptr;
}

bool PrinterSession::ExchangeWithQueue(const std::string& commandHex, std::uint8_t* reply,
                                       std::int32_t replySize, std::int32_t& replyLength, bool readReply,
                                       bool drainFirst, std::int32_t timeOutAdd, bool findHead) {
  std::unique_ptr<ILink> holder;
  ILink* link = QueueLink(holder);
  if (!link) return false;
  return BufferExchange(*link, commandHex, reply, replySize, replyLength, readReply, drainFirst, timeOutAdd, findHead);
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

std::optional<Bytes> PrinterSession::CardExchange(const Bytes& request) {
  std::array<std::uint8_t, 512> reply{};
  std::int32_t n = static_cast<std::int32_t>(reply.size());
  if (!WriteAndReadPrinter(request, reply.data(), n - 1, n, false)) return std::nullopt;
  n = std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(reply.size()));
  return Bytes(reply.begin(), reply.begin() + n);
}

std::optional<CardSettings> PrinterSession::ReadCardSettings(bool withHeight) {
  const std::optional<Bytes> reply = CardExchange(CardReadRequest(withHeight));
  if (!reply || reply->size() < 12) return std::nullopt;
  return ParseCardReply(reply->data(), static_cast<int>(reply->size()), withHeight);
}

bool PrinterSession::StartCardMeasurement() { return WritePrinter(CardMeasureCommand()); }

std::optional<int> PrinterSession::ReadMeasuredHeight() {
  const std::optional<Bytes> reply = CardExchange(CardMeasuredHeightRequest());
  if (!reply) return std::nullopt;
  return ParseMeasuredHeight(reply->data(), static_cast<int>(reply->size()));
}

bool PrinterSession::WriteCardSettings(const CardChoices& choices) { return WritePrinter(CardSetCommand(choices)); }

}  // namespace qv
