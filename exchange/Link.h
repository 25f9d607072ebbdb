// The link to a printer: one small interface with an implementation per kind
// of connection (USB through the port library, a serial line, a network
// socket, a RAW job through CUPS, a port file). A session picks its link once
// from the queue's device URI (MakeLink); above this layer nothing looks at
// port names or URIs to decide how to talk.
//
// An exchange is a value: an ExchangeRequest (the bytes, and the reply
// expected: framing, length, time-out, linger) goes in, an ExchangeResult
// (the reply's bytes, or a typed fault with the message for the user) comes
// out. A link's Exchange blocks; a session runs it on a worker thread
// (PrinterExchange) while its front end waits. One link is used by one
// thread at a time.
#pragma once

#include "base/HexText.h"
#include "LineSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class IPortLibrary;
class ISpooler;

enum class LinkFault {
  None,
  NoReply,       // sent, but nothing came back within the time-out
  ShortReply,    // fewer bytes came back than the reply needs
  BadReply,      // bytes came back, but not the reply asked for (no frame head: wrong line settings?)
  Overflow,      // more bytes came back than the reply may hold
  Busy,          // held by another program, refused, or busy with a job: nothing was sent
  Gone,          // cannot be reached (unplugged, closed, reset, not listed)
  NoPermission,  // this user may not open it
  BadAddress,    // the device URI cannot be used (bad option, unknown host, unsupported speed)
  SendOnly,      // the link cannot read a reply
  Failed,        // anything else: the write did not go out whole
};
// "none", "no-reply", "short-reply", "bad-reply", "overflow", "busy", "gone",
// "no-permission", "bad-address", "send-only", "failed".
const char* LinkFaultKey(LinkFault fault);

// What is expected back. maxBytes 0: nothing is read.
struct ReplyExpected {
  std::size_t maxBytes = 0;       // the most the reply may hold (more: Overflow)
  std::size_t askBytes = 0;       // the most asked for in one read (0: maxBytes)
  std::size_t leastBytes = 0;     // fewer: ShortReply
  bool fromHead = false;          // framing: delivered from the first 1B 1D 1E on (none: BadReply)
  Bytes endMark;                  // stream links stop reading once the reply ends with it
  int timeoutMs = 0;              // for the first byte
  bool linger = false;            // keep reading until kLingerSilenceMs of silence
  std::uint32_t pauseBeforeMs = 0;  // after the write, before the first read
};

struct ExchangeRequest {
  Bytes bytes;               // sent whole first (may be empty)
  bool drainFirst = false;   // first read away what the printer still had to say
  ReplyExpected reply;
};

// What an exchange did, for the record of exchanges.
struct ExchangeTrace {
  bool opened = false;         // the link was opened
  bool readAttempted = false;  // the bytes went out whole and a reply was read
  bool succeeded = false;      // sent whole, and the reply (when one was asked) received
};

struct ExchangeResult {
  LinkFault fault = LinkFault::None;
  Bytes reply;          // framed as asked; empty unless fault is None
  std::string message;  // for the user, when there is something particular to say (may be empty)
  ExchangeTrace trace;
  bool Ok() const { return fault == LinkFault::None; }
};

// The pauses of a lingering read, the same on every link: the drain reads
// kDrainReads times for kDrainReadMs, once for kDrainLastReadMs, then waits
// kDrainPauseMs; a lingering reply ends after kLingerSilenceMs of silence.
constexpr int kDrainReads = 5;
constexpr int kDrainReadMs = 10;
constexpr int kDrainLastReadMs = 20;
constexpr int kDrainPauseMs = 20;
constexpr int kLingerSilenceMs = 100;

class ILink {
 public:
  virtual ~ILink() = default;
  // "usb", "serial", "network", "raw" or "port-file".
  virtual std::string Key() const = 0;
  // For the user: "USB (USB001)", "serial line /dev/ttyUSB0 (9600 8N1)",
  // "network 10.1.2.3:9100", "RAW job through CUPS", "port file COM1".
  virtual std::string Text() const = 0;
  virtual bool CanRead() const = 0;
  // Sends the bytes without reading.
  virtual ExchangeResult Send(const Bytes& bytes) = 0;
  // Sends the request's bytes and reads the reply it expects. A send-only
  // link sends and answers SendOnly when a reply was asked for.
  virtual ExchangeResult Exchange(const ExchangeRequest& request) = 0;
  // The line settings of a serial link (nullopt for any other).
  virtual std::optional<LineSettings> Line() const { return std::nullopt; }
  // A serial link takes new line settings for its next exchanges.
  virtual bool SetLine(const LineSettings&) { return false; }
  // What the user should know of the link before it is used (options of
  // the device URI that are passed over); empty for nothing.
  virtual std::string Note() const { return {}; }
};

// What MakeLink needs besides the URI.
struct LinkPlace {
  IPortLibrary* ports = nullptr;  // for USB
  ISpooler* spooler = nullptr;    // for RAW jobs
  std::string queue;              // the queue's name (RAW jobs)
  std::string portFile;           // non-empty: the user's port file (LocalPorts name)
  std::string localPorts;         // the LocalPorts text, for port files
  // Device URIs of the other queues, for the line settings of a COMn port
  // file (the queue whose device is that line).
  std::vector<std::string> otherUris;
};

// The link a queue's device URI asks for:
//   usb://...                      -> usb (also a URI whose port name is a USB one)
//   serial:/dev/...[?options]      -> serial
//   socket://HOST[:PORT][?options] -> network
//   anything else                  -> raw (a RAW job through CUPS)
// A port file, when given, wins over the URI. A URI that cannot be used
// gives a link whose every exchange fails with BadAddress and the reason
// (see LinkProblem).
std::unique_ptr<ILink> MakeLink(const std::string& deviceUri, const LinkPlace& place);
// Why MakeLink's link cannot be used ("" when it can).
std::string LinkProblem(const ILink& link);

// The USB link to printer number `usbPrinter` (from 0) of the port library,
// named after `port`. usbPrinter -1: not listed (every exchange: Gone).
std::unique_ptr<ILink> MakeUsbLink(IPortLibrary& ports, int usbPrinter, const std::string& port);
// The kind of link a device URI asks for: "usb", "serial", "network", "raw".
std::string LinkKindOfUri(const std::string& deviceUri);

// Applies the request's framing to a raw reply: Overflow past maxBytes,
// BadReply without a frame head when fromHead, ShortReply under leastBytes.
void FrameReply(const ReplyExpected& expected, ExchangeResult& result);

}  // namespace qv
