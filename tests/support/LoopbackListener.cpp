/*
 * Plays the receiving end of a raw socket printer: the constructor binds and listens, and
 * ReceiveConnection() then takes one connection and reads it to its end. One deadline covers both
 * the wait for the connection and all reads.
 */
#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is readable or the deadline passes; false on the deadline.
bool WaitReadable(int fd, Clock::time_point deadline) {
  // The time left is worked out anew each round, so an interrupted poll does not extend the wait.
  // It is cut to whole milliseconds: 0.4 ms left counts as 0 and ends it.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

LoopbackListener::LoopbackListener() {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 4) != 0 ||
      getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Taken before close(), which may change errno.
    const std::string why = std::strerror(errno);
    close(m_fd);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + why);
  }
  m_port = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (m_fd >= 0) close(m_fd);
}

std::string LoopbackListener::SocketUri() const { return "socket://127.0.0.1:" + std::to_string(m_port); }

std::optional<std::vector<std::uint8_t>> LoopbackListener::ReceiveConnection(std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  if (!WaitReadable(m_fd, deadline)) return std::nullopt;
  const int conn = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bool ended = false;
  while (WaitReadable(conn, deadline)) {
    std::uint8_t buf[8192];
    const ssize_t got = recv(conn, buf, sizeof buf, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Only an orderly end (recv gives 0) counts as complete. A receive error or the deadline
      // discards the partial data, while a connection closed without sending gives an empty
      // vector, not nullopt.
      ended = got == 0;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + got);
  }
  close(conn);
  if (!ended) return std::nullopt;
  return bytes;
}

}  // namespace qv::test
