#include "SocketPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vxr {
namespace {

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for `events` or the deadline passes. Returns the
// poll revents, 0 on time-out, -1 on error (errno set).
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, MillisLeft(deadline));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

std::unique_ptr<SocketPort> SocketPort::Connect(const std::string& path, int connectLimitMs) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return nullptr;
  std::memcpy(addr.sun_path, path.data(), path.size());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // A blocking connect to a Unix socket waits while the listener's backlog is
  // full, for at most the send time-out; a non-blocking one would fail at once.
  timeval tv{connectLimitMs / 1000, (connectLimitMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return nullptr;
  }
  timeval none{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<SocketPort>(new SocketPort(fd));
}

SocketPort::~SocketPort() { ::close(m_fd); }

int SocketPort::Write(const void* data, int count, int timeoutMs) {
  if (count <= 0) return count == 0 ? 0 : -2;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  const char* p = static_cast<const char*>(data);
  int sent = 0;
  while (sent < count) {
    ssize_t n = ::send(m_fd, p + sent, static_cast<std::size_t>(count - sent),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Writable, or in error: the next send tells which.
      if (WaitFor(m_fd, POLLOUT, deadline) > 0) continue;
    }
    break;  // failure, or the time-out passed
  }
  return sent > 0 ? sent : -2;
}

int SocketPort::Read(void* buffer, int count, int timeoutMs, int& err) {
  err = 0;
  if (count <= 0) return 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  char* p = static_cast<char*>(buffer);
  int got = 0;
  for (;;) {
    ssize_t n = ::recv(m_fd, p + got, static_cast<std::size_t>(count - got), MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<int>(n);
      if (got == count) return got;
      continue;  // take whatever else is already there
    }
    if (n < 0 && errno == EINTR) continue;
    if (got > 0) return got;  // what arrived; an end or error shows on the next read
    if (n == 0) {
      err = ECONNRESET;
      return 0;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      err = errno;
      return 0;
    }
    int ready = WaitFor(m_fd, POLLIN, deadline);
    if (ready == 0) {
      err = ETIMEDOUT;
      return 0;
    }
    if (ready < 0) {
      err = errno;
      return 0;
    }
    // Readable, hung up or in error: the next recv tells which.
  }
}

}  // namespace vxr
