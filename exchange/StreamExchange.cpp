/*
 * Carries out one request on a descriptor that is already open: an optional drain, the write, an
 * optional pause, then reads that gather the reply until silence, the end mark, a close or the
 * size limit stops them. StreamExchange sets the order, while WriteAllWithin and ReadSome do the
 * waiting against a deadline taken once at entry, so interrupted or partial calls don't extend the
 * time. A fault comes back in the result, worded by the caller's function.
 */
#include "StreamExchange.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as wait forever. Fractions are dropped,
// so 0.9 ms left already counts as 0.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

enum class ReadEnd { Data, Silence, Closed, Error };

// Waits at most timeoutMs for bytes, then reads what has arrived (at most
// `room`), appending to `out`.
ReadEnd ReadSome(int fd, Bytes& out, std::size_t room, int timeoutMs, int& error) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, MsLeft(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return ReadEnd::Error;
    }
    if (r == 0) return ReadEnd::Silence;
    if (room == 0) return ReadEnd::Data;  // bytes are waiting, but there is no room for them
    const std::size_t before = out.size();
    // The vector grows by the full room for read to fill, then shrinks to what came: 10 bytes
    // held, room 100 and 7 read give 110, then 17.
    out.resize(before + room);
    const ssize_t n = ::read(fd, out.data() + before, room);
    if (n > 0) {
      out.resize(before + static_cast<std::size_t>(n));
      return ReadEnd::Data;
    }
    out.resize(before);
    if (n == 0) return ReadEnd::Closed;
    // Readiness can prove false on a non-blocking descriptor, so poll again until the deadline.
    if (errno == EINTR || errno == EAGAIN) {
      if (MsLeft(deadline) == 0) return ReadEnd::Silence;
      continue;
    }
    error = errno;
    return ReadEnd::Error;
  }
}

// Compares from the back; the size test keeps that inside data. An empty mark never matches.
bool EndsWith(const Bytes& data, const Bytes& mark) {
  return !mark.empty() && data.size() >= mark.size() && std::equal(mark.rbegin(), mark.rend(), data.rbegin());
}

}  // namespace

int WriteAllWithin(int fd, const std::uint8_t* data, std::size_t count, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool socket = true;  // a peer that went away must not raise SIGPIPE
  while (count > 0) {
    // On a descriptor that is no socket, the first send fails with ENOTSOCK before any byte is
    // taken, and write serves the rest of the call.
    ssize_t n = socket ? ::send(fd, data, count, MSG_NOSIGNAL) : ::write(fd, data, count);
    if (n < 0 && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
    if (n > 0) {
      data += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno;
    // Nothing could be written this time. The clock is checked only after an attempt, so a poll
    // that runs out still gets one more try before ETIMEDOUT.
    const int left = MsLeft(deadline);
    if (left == 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, left) < 0 && errno != EINTR) return errno;
    if (p.revents & (POLLERR | POLLHUP)) return EPIPE;
  }
  return 0;
}

ExchangeResult StreamExchange(int fd, const ExchangeRequest& request, const StreamTiming& timing,
                              const StreamFaultText& text) {
  ExchangeResult result;
  result.trace.opened = true;
  // Drops the bytes read so far but keeps the trace, which still shows how far the exchange got.
  auto fail = [&](LinkFault fault, int error) {
    result.fault = fault;
    result.reply.clear();
    result.message = text ? text(fault, error) : std::string();
    return result;
  };
  int error = 0;
  Bytes scratch;
  if (request.drainFirst) {
    // Whatever the printer still had to send from earlier exchanges.
    for (int i = 0; i <= kDrainReads; ++i) {
      scratch.clear();
      const ReadEnd end = ReadSome(fd, scratch, 4096, i < kDrainReads ? kDrainReadMs : kDrainLastReadMs, error);
      if (end == ReadEnd::Closed || end == ReadEnd::Error) return fail(LinkFault::Gone, error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainPauseMs));
  }
  if (!request.bytes.empty()) {
    error = WriteAllWithin(fd, request.bytes.data(), request.bytes.size(), 2000 + timing.writeExtraMs);
    if (error == ETIMEDOUT) return fail(LinkFault::Failed, error);
    if (error != 0) return fail(LinkFault::Gone, error);
  }
  const ReplyExpected& want = request.reply;
  if (want.maxBytes == 0) {
    result.trace.succeeded = true;
    return result;
  }
  result.trace.readAttempted = true;
  if (want.pauseBeforeMs) std::this_thread::sleep_for(std::chrono::milliseconds(want.pauseBeforeMs));
  // One byte more than the reply may hold tells an overflow.
  const std::size_t limit = want.maxBytes + 1;
  // With maxBytes 100 the limit is 101: askBytes 64 reads up to 64, and after a full read at most
  // 37 more.
  const std::size_t ask = want.askBytes ? want.askBytes : limit;
  Bytes& reply = result.reply;
  ReadEnd end = ReadSome(fd, reply, std::min(ask, limit), want.timeoutMs, error);
  // Silence is a fault only on this first read; in the loop below it is the normal end of a reply.
  if (end == ReadEnd::Silence) return fail(LinkFault::NoReply, 0);
  if (end == ReadEnd::Error || (end == ReadEnd::Closed && reply.empty())) return fail(LinkFault::Gone, error);
  while (end == ReadEnd::Data && reply.size() < limit) {
    if (!want.linger && EndsWith(reply, want.endMark)) break;
    end = ReadSome(fd, reply, std::min(ask, limit - reply.size()), want.linger ? kLingerSilenceMs : timing.gapMs,
                   error);
  }
  // Judged on the raw bytes, before FrameReply is handed the result.
  const bool cut = (end == ReadEnd::Closed || end == ReadEnd::Error) && !want.endMark.empty() &&
                   !EndsWith(reply, want.endMark);
  result.trace.succeeded = true;
  FrameReply(want, result);
  // A peer that went away in the middle of a reply leaves it cut short
  // (noise without a frame stays noise).
  if (cut && result.Ok()) return fail(LinkFault::ShortReply, error);
  if (!result.Ok() && text) result.message = text(result.fault, 0);
  return result;
}

}  // namespace qv
