// The exchange on a byte stream (a serial line or a TCP connection) that is
// open already: the drain, the write, the pause, and the reads with their
// time-outs, as the USB worker does them. The links own opening and closing.
#pragma once

#include "Link.h"

#include <functional>
#include <string>

namespace qv {

struct StreamTiming {
  // Silence after which a reply that is not lingering counts as complete
  // (when it does not end with the request's end mark first).
  int gapMs = 50;
  // Time allowed for the write beyond 2000 ms (a slow line's bytes).
  int writeExtraMs = 0;
};

// The message for a fault on the stream (errno given); the link words it.
using StreamFaultText = std::function<std::string(LinkFault fault, int error)>;

// Runs the request on the non-blocking descriptor `fd`. The trace has
// opened set; the reply is framed as the request asks (FrameReply).
ExchangeResult StreamExchange(int fd, const ExchangeRequest& request, const StreamTiming& timing,
                              const StreamFaultText& text);

// Writes all bytes within timeoutMs; 0 or the errno of the failure
// (ETIMEDOUT when the time ran out).
int WriteAllWithin(int fd, const std::uint8_t* data, std::size_t count, int timeoutMs);

}  // namespace qv
