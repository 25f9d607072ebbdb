// The link table: which link a device URI asks for, and the links that need
// no line of their own (USB through the port library, RAW jobs, port files).
#include "DirectWrites.h"
#include "GlobalStrings.h"
#include "LinkKinds.h"
#include "PortLibrary.h"
#include "PortNames.h"
#include "PrinterExchange.h"
#include "UsbAccess.h"

#include <algorithm>
#include <cctype>

namespace qv {
namespace {

// FrameReply passes the length 3 as a number of its own, so a change of size here must be made
// there too.
constexpr std::uint8_t kFrameHead[] = {0x1B, 0x1D, 0x1E};

std::string LowerScheme(const std::string& uri) {
  std::string scheme = uri.substr(0, uri.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return uri.find(':') == std::string::npos ? std::string() : scheme;
}

ExchangeResult Result(LinkFault fault, std::string message = {}) {
  ExchangeResult r;
  r.fault = fault;
  r.message = std::move(message);
  return r;
}

// USB through the port library: the worker's exchange, on the caller's thread.
class UsbLink final : public ILink {
 public:
  // The library is held by reference and must outlive the link.
  UsbLink(IPortLibrary& ports, int usbPrinter, std::string port)
      : m_ports(ports), m_usbPrinter(usbPrinter), m_port(std::move(port)) {}
  std::string Key() const override { return "usb"; }
  std::string Text() const override { return "USB (" + m_port + ")"; }
  bool CanRead() const override { return true; }
  ExchangeResult Send(const Bytes& bytes) override {
    // Stays 0 unless the open itself failed. A negative printer number returns before the open and
    // is told apart below by m_usbPrinter (Gone); 0 with a valid number means that the write fell
    // short (Failed). SendToUSBPrinter has already put the error through UsbAccessError, so it is
    // compared directly.
    int openError = 0;
    if (SendToUSBPrinter(m_ports, bytes, m_usbPrinter, &openError)) {
      ExchangeResult r;
      r.trace = {true, false, true};
      return r;
    }
    return Result(openError == EACCES ? LinkFault::NoPermission
                  : openError == EBUSY ? LinkFault::Busy
                  : m_usbPrinter < 0  ? LinkFault::Gone
                                      : LinkFault::Failed,
                  UsbAccessMessage(openError));
  }
  ExchangeResult Exchange(const ExchangeRequest& request) override {
    const ReplyExpected& want = request.reply;
    // The worker must have its parameters and the read-all setting before RunHere, which does the
    // exchange on this thread; the outcome and reply are read only after it returns.
    PrinterExchange worker(m_ports);
    // A maxBytes of 0 turns reading off. The read size falls back to maxBytes: askBytes 64 with
    // maxBytes 512 passes 64, askBytes 0 passes 512.
    worker.SetParameters(m_usbPrinter, BytesToHexStr(request.bytes), want.maxBytes > 0, want.timeoutMs,
                         static_cast<std::int32_t>(want.leastBytes), request.drainFirst, want.pauseBeforeMs,
                         static_cast<std::uint32_t>(want.askBytes ? want.askBytes : want.maxBytes));
    worker.SetReadAll(want.linger);
    worker.RunHere();
    const ExchangeOutcome& outcome = worker.Outcome();
    ExchangeResult r;
    r.trace = {outcome.portOpened, outcome.readAttempted, outcome.succeeded};
    if (!outcome.portOpened) {
      // Unlike in Send, the outcome holds the error as the worker left it, so it is mapped here.
      // Whatever is neither a permission nor a busy error counts as Gone.
      const int error = UsbAccessError(outcome.openError);
      r.fault = error == EACCES ? LinkFault::NoPermission : error == EBUSY ? LinkFault::Busy : LinkFault::Gone;
      r.message = UsbAccessMessage(error);
      return r;
    }
    if (!outcome.succeeded) {
      // A read is attempted only once the bytes went out whole, so a failure after it means a
      // missing reply and a failure before it a failed write.
      r.fault = outcome.readAttempted ? LinkFault::NoReply : LinkFault::Failed;
      return r;
    }
    // Framing is skipped when no reply was asked for. FrameReply can still turn this success into
    // a fault, but the trace keeps what the worker reported.
    if (want.maxBytes > 0) {
      r.reply = worker.ReplyBytes();
      FrameReply(want, r);
    }
    return r;
  }

 private:
  IPortLibrary& m_ports;
  int m_usbPrinter;
  std::string m_port;
};

// A RAW job through CUPS: sends, never reads.
class RawLink final : public ILink {
 public:
  RawLink(ISpooler& spooler, std::string queue) : m_spooler(spooler), m_queue(std::move(queue)) {}
  std::string Key() const override { return "raw"; }
  std::string Text() const override { return "RAW job through CUPS"; }
  bool CanRead() const override { return false; }
  ExchangeResult Send(const Bytes& bytes) override {
    // Success, here and in the trace, means that the spooler accepted the job, not that the
    // printer got it.
    if (!SendRawToPrinter(m_spooler, m_queue, bytes, "Printer setting job")) return Result(LinkFault::Failed);
    ExchangeResult r;
    r.trace = {true, false, true};
    return r;
  }
  ExchangeResult Exchange(const ExchangeRequest& request) override {
    // Nothing is sent for a reply that cannot come.
    if (request.reply.maxBytes > 0) return Result(LinkFault::SendOnly);
    return Send(request.bytes);
  }

 private:
  ISpooler& m_spooler;
  std::string m_queue;
};

// A port file the user named: sends, never reads. A serial line among them
// (COMn, /dev/ttyUSB0, ...) is set to its line settings first.
class PortFileLink final : public ILink {
 public:
  // `line` holds a value only when the name stands for a serial line; that alone decides which way
  // Send goes.
  PortFileLink(std::string name, std::optional<LineSettings> line) : m_name(std::move(name)), m_line(line) {}
  std::string Key() const override { return "port-file"; }
  std::string Text() const override {
    return "port file " + m_name + (m_line ? " (" + LineText(*m_line) + ")" : std::string());
  }
  bool CanRead() const override { return false; }
  ExchangeResult Send(const Bytes& bytes) override {
    if (m_line) {
      // The reply expected stays at its defaults, with maxBytes 0, so SerialExchange is asked only
      // to write. It takes a device path, so "COM1" is passed as "/dev/ttyS0".
      ExchangeRequest request;
      request.bytes = bytes;
      return SerialExchange(PortFilePath(m_name), *m_line, request);
    }
    if (!SendToPortFile(bytes.data(), bytes.size(), m_name)) return Result(LinkFault::Failed);
    ExchangeResult r;
    r.trace = {true, false, true};
    return r;
  }
  ExchangeResult Exchange(const ExchangeRequest& request) override {
    // Tested before Send, so a request that wants a reply fails without a byte going out.
    if (request.reply.maxBytes > 0) return Result(LinkFault::SendOnly);
    return Send(request.bytes);
  }
  std::optional<LineSettings> Line() const override { return m_line; }

 private:
  std::string m_name;
  std::optional<LineSettings> m_line;
};

// Stands in for a link whose URI was refused, so that MakeLink can return an object in that case
// too. Nothing is opened or sent; both calls answer with the stored reason, and LinkProblem finds
// it by this type.
class BrokenLink final : public ILink {
 public:
  BrokenLink(std::string key, std::string text, std::string why)
      : m_key(std::move(key)), m_text(std::move(text)), m_why(std::move(why)) {}
  std::string Key() const override { return m_key; }
  std::string Text() const override { return m_text; }
  // Answers for the kind of link and not for its state, so a caller that asks first still goes on
  // to the exchange and gets BadAddress with the reason.
  bool CanRead() const override { return m_key == "serial" || m_key == "network"; }
  ExchangeResult Send(const Bytes&) override { return Result(LinkFault::BadAddress, m_why); }
  ExchangeResult Exchange(const ExchangeRequest&) override { return Result(LinkFault::BadAddress, m_why); }
  const std::string& Why() const { return m_why; }

 private:
  std::string m_key, m_text, m_why;
};

// The line settings for a port file on a serial line: those of the queue
// whose device is that line, else the defaults (9600 8N1).
std::optional<LineSettings> PortFileLine(const std::string& name, const std::vector<std::string>& uris) {
  // Mapped first, so that "COM1" is matched with a queue on "/dev/ttyS0".
  const std::string path = PortFilePath(name);
  if (!IsSerialDevicePath(path)) return std::nullopt;
  // ParseSerialUri gives nullopt for other schemes and for unusable URIs, so those queues are
  // passed over. The first queue whose path is the same text wins; a link to the same device under
  // another name does not match.
  for (const std::string& uri : uris)
    if (auto serial = ParseSerialUri(uri); serial && serial->device == path) return serial->line;
  return LineSettings{};
}

}  // namespace

const char* LinkFaultKey(LinkFault fault) {
  switch (fault) {
    case LinkFault::None: return "none";
    case LinkFault::NoReply: return "no-reply";
    case LinkFault::ShortReply: return "short-reply";
    case LinkFault::BadReply: return "bad-reply";
    case LinkFault::Overflow: return "overflow";
    case LinkFault::Busy: return "busy";
    case LinkFault::Gone: return "gone";
    case LinkFault::NoPermission: return "no-permission";
    case LinkFault::BadAddress: return "bad-address";
    case LinkFault::SendOnly: return "send-only";
    case LinkFault::Failed: return "failed";
  }
  return "";
}

// Does nothing to a result that already has a fault. The checks run in order: size, frame head,
// least length; a reply that fails one is emptied, so bytes are delivered only with fault None.
void FrameReply(const ReplyExpected& expected, ExchangeResult& result) {
  if (!result.Ok()) return;
  Bytes& reply = result.reply;
  if (reply.size() > expected.maxBytes) {
    result.fault = LinkFault::Overflow;
  } else if (expected.fromHead) {
    // The size was checked above with any bytes before the head still counted. With 00 1B 1D 1E 41
    // the head is at 1, so one byte is erased and four remain.
    const int head = FindBytes(kFrameHead, 3, reply.data(), static_cast<int>(reply.size()));
    if (head < 0) result.fault = LinkFault::BadReply;
    else reply.erase(reply.begin(), reply.begin() + head);
  }
  // leastBytes counts from the frame head: the four bytes of that example fail when five are
  // needed.
  if (result.Ok() && reply.size() < expected.leastBytes) result.fault = LinkFault::ShortReply;
  if (!result.Ok()) reply.clear();
}

std::string LinkKindOfUri(const std::string& deviceUri) {
  // The scheme decides first; the port name is looked at only when the scheme is none of the
  // three, and whatever is left becomes a raw job.
  const std::string scheme = LowerScheme(deviceUri);
  if (scheme == "usb") return "usb";
  if (scheme == "serial") return "serial";
  if (scheme == "socket") return "network";
  // A queue that names a port of the port library by its port name.
  if (PortNameFromDeviceUri(deviceUri).find("USB") != std::string::npos) return "usb";
  return "raw";
}

std::unique_ptr<ILink> MakeUsbLink(IPortLibrary& ports, int usbPrinter, const std::string& port) {
  return std::make_unique<UsbLink>(ports, usbPrinter, port);
}

std::unique_ptr<ILink> MakeBrokenLink(const std::string& key, const std::string& text, const std::string& why) {
  return std::make_unique<BrokenLink>(key, text, why);
}

// `ports` must be set when the URI leads to a USB link and `spooler` when it leads to a raw job,
// because both are dereferenced without a test. The links keep references to them, so they must
// outlive the link.
std::unique_ptr<ILink> MakeLink(const std::string& deviceUri, const LinkPlace& place) {
  if (!place.portFile.empty())
    return std::make_unique<PortFileLink>(place.portFile, PortFileLine(place.portFile, place.otherUris));
  const std::string kind = LinkKindOfUri(deviceUri);
  std::string why;
  if (kind == "serial") {
    // On refusal `why` holds the parser's reason, which is put into the message that the broken
    // link gives back at every exchange.
    const auto serial = ParseSerialUri(deviceUri, &why);
    if (!serial) return MakeBrokenLink(kind, "serial line", FormatText(g_GlobalString.DeviceUriUnusable, why));
    std::string unknown;
    // Joins the names with commas, for example "a, b", to make the link's note; with no unknown
    // options the note stays empty.
    for (const std::string& name : serial->unknown) unknown += (unknown.empty() ? "" : ", ") + name;
    return MakeSerialLink(serial->device, serial->line,
                          unknown.empty() ? std::string() : FormatText(g_GlobalString.DeviceUriUnknownOptions, unknown));
  }
  if (kind == "network") {
    const auto socket = ParseSocketUri(deviceUri, &why);
    if (!socket) return MakeBrokenLink(kind, "network", FormatText(g_GlobalString.DeviceUriUnusable, why));
    return MakeNetworkLink(socket->host, socket->port);
  }
  if (kind == "usb") {
    const std::string port = PortNameFromDeviceUri(deviceUri);
    return MakeUsbLink(*place.ports, -1, port);
  }
  return std::make_unique<RawLink>(*place.spooler, place.queue);
}

// Only a BrokenLink has a reason to give. An empty answer says that the URI could be read, not
// that the printer can be reached.
std::string LinkProblem(const ILink& link) {
  if (const auto* broken = dynamic_cast<const BrokenLink*>(&link)) return broken->Why();
  return {};
}

}  // namespace qv
