// The one door through which a session talks to its printer and gets an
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


namespace qv {

// Port and online state come from one spooler lookup, and `known` keeps whether that lookup
// succeeded.
PrinterSession::PortState PrinterSession::QueryPort() const {
  PortState state;
  state.known = GetPrinterPort(m_services.spooler, m_printerName, state.port, state.online);
  return state;
}

// An index of -1 is still returned after the warning, and QueueLink builds its USB link from
// whatever index it gets.
int PrinterSession::FindUsbPrinter(const std::string& port) {
  int refreshError = 0;
  const int printer = GetUSBPrinterIndex(m_services.ports, port, &refreshError);
  // Not listed: perhaps attached but out of this user's reach.
  if (printer == -1) {
    const std::string why = UsbAccessMessage(refreshError);
    if (!why.empty()) m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, why);
  }
  return printer;
}

// Goes through the spooler and not through RunExchange, so the fault, read count and success flag
// of the last exchange stay as they were.
bool PrinterSession::SendRaw(const Bytes& bytes) {
  return SendRawToPrinter(m_services.spooler, m_printerName, bytes, "Printer setting job");
}

void PrinterSession::NoteFault(const ExchangeResult& result) {
  m_lastFault = result.fault;
  m_lastError = result.message;
}

// Runs one request on a worker and returns only once it has finished. The front end may wait in
// its own way, but results are read after WaitUntilFinished, because the worker is a local that
// uses the caller's link.
ExchangeResult PrinterSession::RunExchange(ILink& link, const ExchangeRequest& request) {
  PrinterExchange worker(link, request);
  worker.Start();
  m_frontEnd.WaitForExchange(worker);
  worker.WaitUntilFinished();  // whatever the front end did

  const ExchangeResult& result = worker.LinkResult();
  const ExchangeOutcome& outcome = worker.Outcome();
  // Must precede the test below, which needs the new count: a failure with a count of 0 leaves
  // confirmation reads as they are.
  m_readCount = RecordExchange(m_printerIni, outcome);
  m_lastExchangeSucceeded = outcome.succeeded;
  // A failed exchange switches confirmation reads off where the menu asks so.
  if (!outcome.succeeded && m_model->ReadOnLastFail() == 0 && m_readCount >= 1)
    m_model->SetAffirmReadDisableStatus(true);
  // Done after a success too, so that an older fault does not linger. ReadPageOn and ReadItemOn
  // may still replace the fault when the reply is unusable.
  NoteFault(result);
  // A printer that could not be reached: say why, where the link knows (no
  // permission, held by another program, busy, unplugged).
  if (!outcome.succeeded && !result.message.empty())
    m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, result.message);
  return result;
}

// Without a session link nothing is sent: the fault becomes Gone, while the read count and success
// flag still describe the exchange before.
ExchangeResult PrinterSession::Exchange(const ExchangeRequest& request) {
  if (!m_link) {
    ExchangeResult none;
    none.fault = LinkFault::Gone;
    NoteFault(none);
    return none;
  }
  return RunExchange(*m_link, request);
}

// With confirmation reads disabled the result is a flat 1500 and timeOutAdd is ignored. Otherwise
// a TimeOutPage of 2000 and an addition of 10 give 2010.
std::int32_t PrinterSession::ReadTimeout(std::int32_t timeOutAdd) const {
  const MenuHeader& globals = m_model->GlobalInfos();
  return globals.AffirmReadDisable ? 1500 : globals.TimeOutPage + timeOutAdd;
}

// A maxBytes of 0 marks a pure write, which forces askBytes to 0 and fromHead to false whatever
// the caller passed.
ExchangeRequest PrinterSession::QueueRequest(const Bytes& bytes, std::size_t maxBytes, std::size_t askBytes,
                                             bool drainFirst, std::int32_t timeOutAdd, bool fromHead) const {
  ExchangeRequest request;
  request.bytes = bytes;
  request.drainFirst = drainFirst;
  request.reply.timeoutMs = ReadTimeout(timeOutAdd);
  request.reply.pauseBeforeMs = m_model->GlobalInfos().SleepBeforeRead;
  request.reply.linger = drainFirst;
  request.reply.maxBytes = maxBytes;
  request.reply.askBytes = maxBytes == 0 ? 0 : askBytes;
  request.reply.fromHead = maxBytes != 0 && fromHead;
  return request;
}

// The link belongs either to `holder` or to the session, so the caller must keep `holder` alive
// while using it. Null means that the queue is unknown or offline, or that a non-USB link cannot
// read.
ILink* PrinterSession::QueueLink(std::unique_ptr<ILink>& holder) {
  const std::optional<SpoolerPrinterInfo> info = m_services.spooler.GetPrinterInfo(m_printerName);
  if (!info || !info->Online) return nullptr;
  const std::string port = PortNameFromDeviceUri(info->DeviceUri);
  if (LinkKindOfUri(info->DeviceUri) == "usb") {
    // The USB printer is looked for afresh every time.
    holder = MakeUsbLink(m_services.ports, FindUsbPrinter(port), port);
    return holder.get();
  }
  // The session's own link already leads to this device, so it is used again. If it cannot read,
  // the answer is null and no second link is made.
  if (m_link && m_route != SettingsRoute::PortFile && info->DeviceUri == m_deviceUri)
    return m_link->CanRead() ? m_link.get() : nullptr;
  LinkPlace place;
  place.ports = &m_services.ports;
  place.spooler = &m_services.spooler;
  place.queue = m_printerName;
  holder = MakeLink(info->DeviceUri, place);
  return holder->CanRead() ? holder.get() : nullptr;
}

// nullopt means that nothing was sent; a failed transfer comes back as a result with its fault.
std::optional<ExchangeResult> PrinterSession::QueueExchange(const ExchangeRequest& request) {
  std::unique_ptr<ILink> holder;
  ILink* link = QueueLink(holder);
  if (!link) return std::nullopt;
  return RunExchange(*link, request);
}

// Callers must tell nullopt (no link or a failed transfer) from empty bytes (an answer came but
// was not acceptable).
std::optional<Bytes> PrinterSession::QueueReply(const ExchangeRequest& request) {
  const std::optional<ExchangeResult> result = QueueExchange(request);
  if (!result || !result->trace.succeeded) return std::nullopt;
  // Received, but not as asked (too long): nothing of it is used.
  return result->Ok() ? result->reply : Bytes();
}

bool PrinterSession::QueueOnlineOrSay() {
  if (QueryPort().online) return true;
  m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterNotFound);
  return false;
}

// The online check comes first so that the user is told; QueueLink would only return null.
bool PrinterSession::WritePrinter(const Bytes& bytes) {
  if (!QueueOnlineOrSay()) return false;
  const std::optional<ExchangeResult> result = QueueExchange(QueueRequest(bytes, 0, 0, false, 0, false));
  return result && result->trace.succeeded;
}

}  // namespace qv

namespace qv {

std::optional<Bytes> PrinterSession::CardExchange(const Bytes& request) {
  if (!QueueOnlineOrSay()) return std::nullopt;
  constexpr std::size_t kSize = 512;
  return QueueReply(QueueRequest(request, kSize, kSize, false, 10, false));
}

// The same withHeight must go to the request and to the parser. The length test also turns away
// the empty bytes of an unusable reply.
std::optional<CardSettings> PrinterSession::ReadCardSettings(bool withHeight) {
  const std::optional<Bytes> reply = CardExchange(CardReadRequest(withHeight));
  if (!reply || reply->size() < 12) return std::nullopt;
  return ParseCardReply(*reply, withHeight);
}

// True means that the command was written, not that a height is ready; ReadMeasuredHeight asks for
// that separately.
bool PrinterSession::StartCardMeasurement() { return WritePrinter(CardMeasureCommand()); }

std::optional<int> PrinterSession::ReadMeasuredHeight() {
  const std::optional<Bytes> reply = CardExchange(CardMeasuredHeightRequest());
  if (!reply) return std::nullopt;
  return ParseMeasuredHeight(*reply);
}

bool PrinterSession::WriteCardSettings(const CardChoices& choices) { return WritePrinter(CardSetCommand(choices)); }

}  // namespace qv
