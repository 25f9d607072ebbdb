#include "SimServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace qvsim {
namespace {

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool FillUnixAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// True when something accepts connections on the socket file.
bool SomeoneListens(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return live;
}

}  // namespace

TSimServer::TSimServer(TSimPrinter& printer, TSimServerOptions options)
    : m_Printer(printer), m_Options(std::move(options)) {}

TSimServer::~TSimServer() {
  for (auto& c : m_Connections)
    if (!c->dead) Close(*c);
  m_Connections.clear();
  if (m_iUnixFd >= 0) {
    ::close(m_iUnixFd);
    struct stat st {};
    if (::lstat(m_Options.socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_ino == m_SocketInode)
      ::unlink(m_Options.socketPath.c_str());
  }
  if (m_iTcpFd >= 0) ::close(m_iTcpFd);
  if (m_iLogFd >= 0) ::close(m_iLogFd);
}

bool TSimServer::Listen(std::string* error) {
  if (!m_Options.logPath.empty()) {
    m_iLogFd = ::open(m_Options.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_iLogFd < 0) {
      *error = Errno(("cannot open the log " + m_Options.logPath).c_str());
      return false;
    }
  }

  sockaddr_un addr;
  const std::string& path = m_Options.socketPath;
  if (!FillUnixAddress(path, &addr)) {
    *error = "the socket path is empty or longer than " + std::to_string(sizeof addr.sun_path - 1) +
             " bytes: " + path;
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = path + " exists and is not a socket; not replacing it";
      return false;
    }
    if (SomeoneListens(addr)) {
      *error = "another program listens on " + path;
      return false;
    }
    ::unlink(path.c_str());
  }
  m_iUnixFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_iUnixFd < 0 || ::bind(m_iUnixFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *error = Errno(("cannot bind " + path).c_str());
    if (m_iUnixFd >= 0) ::close(m_iUnixFd);
    m_iUnixFd = -1;
    return false;
  }
  if (::lstat(path.c_str(), &st) == 0) m_SocketInode = st.st_ino;
  if (::listen(m_iUnixFd, 16) != 0) {
    *error = Errno(("cannot listen on " + path).c_str());
    return false;
  }

  if (m_Options.tcpPort >= 0) {
    m_iTcpFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<std::uint16_t>(m_Options.tcpPort));
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_iTcpFd < 0 || ::setsockopt(m_iTcpFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(m_iTcpFd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 ||
        ::listen(m_iTcpFd, 16) != 0) {
      *error = Errno(("cannot listen on 127.0.0.1:" + std::to_string(m_Options.tcpPort)).c_str());
      return false;
    }
    if (m_Options.tcpPort == 0) {
      socklen_t len = sizeof in;
      ::getsockname(m_iTcpFd, reinterpret_cast<sockaddr*>(&in), &len);
      std::fprintf(stderr, "qvprinter-sim: listening on 127.0.0.1:%u\n", ntohs(in.sin_port));
    }
  }
  return true;
}

void TSimServer::Run(const volatile std::sig_atomic_t* stop, const sigset_t* waitMask) {
  std::vector<pollfd> fds;
  while (!*stop) {
    std::int64_t now = NowMs();
    fds.clear();
    const bool roomForMore = m_Connections.size() < kMaxConnections;
    const std::size_t first = 2;
    fds.push_back({roomForMore ? m_iUnixFd : -1, POLLIN, 0});
    fds.push_back({roomForMore ? m_iTcpFd : -1, POLLIN, 0});
    std::int64_t wake = now + 60000;
    for (auto& c : m_Connections) {
      short events = c->inputClosed ? 0 : POLLIN;
      if (!c->out.empty()) {
        if (c->out.front().due <= now) events |= POLLOUT;
        else wake = std::min(wake, c->out.front().due);
      } else {
        wake = std::min(wake, c->lastActivity + m_Options.delivery.idleMs);
      }
      fds.push_back({c->fd, events, 0});
    }
    std::int64_t waitMs = std::max<std::int64_t>(0, wake - now);
    timespec timeout{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000};
    int ready = ::ppoll(fds.data(), fds.size(), &timeout, waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::perror("qvprinter-sim: poll");
      return;
    }
    now = NowMs();

    // Connections first, so that one which has ended is logged before a
    // newer one is served.
    const std::size_t known = m_Connections.size();
    for (std::size_t i = 0; i < known; ++i) {
      TConnection& c = *m_Connections[i];
      short rev = fds[first + i].revents;
      if (!c.dead && !c.inputClosed && (rev & (POLLIN | POLLHUP | POLLERR))) ReadFrom(c, now);
      if (!c.dead && (rev & POLLOUT)) WriteTo(c, now);
      // Hung up for good (not just done writing): nobody reads the rest.
      if (!c.dead && (rev & (POLLHUP | POLLERR)) && (c.inputClosed || !(rev & POLLIN))) Close(c);
      if (!c.dead && c.out.empty() &&
          (c.inputClosed || now - c.lastActivity >= m_Options.delivery.idleMs))
        Close(c);
    }
    std::erase_if(m_Connections, [](const auto& c) { return c->dead; });

    if (fds[0].revents & POLLIN) Accept(m_iUnixFd, now);
    if (fds[1].revents & POLLIN) Accept(m_iTcpFd, now);
  }
}

void TSimServer::Accept(int listener, std::int64_t now) {
  while (m_Connections.size() < kMaxConnections) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a connection that went away meanwhile
    auto c = std::make_unique<TConnection>();
    c->fd = fd;
    c->lastActivity = now;
    Bytes greeting = m_Printer.TakeGreeting();
    if (!greeting.empty()) Queue(*c, std::move(greeting), now);
    m_Connections.push_back(std::move(c));
  }
}

void TSimServer::ReadFrom(TConnection& c, std::int64_t now) {
  char buf[65536];
  const TSimDelivery& d = m_Options.delivery;
  ssize_t n = ::recv(c.fd, buf, d.shortWrite ? kShortWriteBytes : sizeof buf, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    Close(c);
    return;
  }
  if (n == 0) {
    c.inputClosed = true;
    m_Printer.End(c.session);
    return;
  }
  c.lastActivity = now;
  std::size_t room = kMaxLoggedBytes - std::min(kMaxLoggedBytes, c.received.size());
  c.received.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  if (d.shortWrite || d.drop) {
    // Reset rather than an orderly end, so that a writer still sending sees
    // its write fail.
    linger hard{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    c.out.clear();
    Close(c);
    return;
  }
  for (Bytes& reply : m_Printer.Receive(c.session, std::string_view(buf, static_cast<std::size_t>(n))))
    Queue(c, std::move(reply), now);
}

void TSimServer::Queue(TConnection& c, Bytes reply, std::int64_t now) {
  const TSimDelivery& d = m_Options.delivery;
  if (d.noAnswer || reply.empty()) return;
  if (d.stray) reply.insert(0, Bytes("\x00\xFF\x00", 3));
  std::int64_t due = now + (d.lateAnswer ? d.lateMs : 0);
  if (!c.out.empty()) due = std::max(due, c.out.back().due);
  if (!d.pieces || reply.size() < 3) {
    // Replies due together leave in one write, as a printer sends a buffer.
    if (!c.out.empty() && c.out.back().due == due) c.out.back().bytes += reply;
    else c.out.push_back({due, std::move(reply)});
    return;
  }
  const std::size_t piece = (reply.size() + 2) / 3;
  for (std::size_t at = 0; at < reply.size(); at += piece, due += kPieceGapMs)
    c.out.push_back({due, reply.substr(at, piece)});
}

void TSimServer::WriteTo(TConnection& c, std::int64_t now) {
  while (!c.out.empty() && c.out.front().due <= now) {
    Bytes& b = c.out.front().bytes;
    ssize_t n = ::send(c.fd, b.data(), b.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      Close(c);  // the reader has gone
      return;
    }
    c.lastActivity = now;
    if (static_cast<std::size_t>(n) < b.size()) {
      b.erase(0, static_cast<std::size_t>(n));
      return;
    }
    c.out.pop_front();
  }
}

void TSimServer::Close(TConnection& c) {
  if (c.dead) return;
  if (!c.inputClosed) m_Printer.End(c.session);
  if (!c.received.empty()) LogLine(c.received);
  ::close(c.fd);
  c.fd = -1;
  c.dead = true;
}

void TSimServer::LogLine(const Bytes& received) {
  if (m_iLogFd < 0) return;
  std::string line = BytesToHexLine(received) + "\n";
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(m_iLogFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace qvsim
