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
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace qvsim {
namespace {

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool FillUnixAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// What a connection attempt finds at a socket file: 0 when something
// accepts on it (or would, but its queue is full), else the error of the
// attempt; ECONNREFUSED means nobody listens.
int ProbeListener(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int result = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
      errno != EAGAIN && errno != EINPROGRESS)
    result = errno;
  ::close(fd);
  return result;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a symbolic link points, or "" when it is none.
std::string LinkTarget(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Without inotify, a closed serial line is looked at this often.
constexpr std::int64_t kLinePollMs = 20;

}  // namespace

SimServer::SimServer(SimPrinter& printer, SimServerOptions options)
    : m_printer(printer), m_options(std::move(options)) {}

SimServer::~SimServer() {
  for (auto& c : m_connections)
    if (!c->dead) Close(*c);
  m_connections.clear();
  if (m_line && m_lineOpen) EndLineSession(NowMs(), false);
  if (m_unixFd >= 0) {
    ::close(m_unixFd);
    struct stat st {};
    if (::lstat(m_options.socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_ino == m_socketInode)
      ::unlink(m_options.socketPath.c_str());
  }
  if (m_lockFd >= 0) {
    // Removed while still locked: a simulator that opened it meanwhile sees
    // that its lock is on a removed file and opens the path again.
    ::unlink(m_lockPath.c_str());
    ::close(m_lockFd);
  }
  if (m_tcpFd >= 0) ::close(m_tcpFd);
  if (m_watchFd >= 0) ::close(m_watchFd);
  if (m_ptyFd >= 0) ::close(m_ptyFd);
  if (m_linkMade && LinkTarget(m_options.serialLink) == m_ptyPath) ::unlink(m_options.serialLink.c_str());
  if (m_logFd >= 0) ::close(m_logFd);
}

bool SimServer::OpenLog(std::string* error) {
  const std::string& path = m_options.logPath;
  // Not through a symbolic link, and not waiting for the reader of a FIFO.
  int fd = ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    *error = errno == ELOOP ? "the log " + path + " is a symbolic link; not writing through it"
                            : Errno(("cannot open the log " + path).c_str());
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "the log " + path + " is not a regular file; not writing to it";
    return false;
  }
  ::fcntl(fd, F_SETFL, O_APPEND);
  m_logFd = fd;
  return true;
}

bool SimServer::LockSocketPath(std::string* error) {
  m_lockPath = m_options.socketPath + ".lock";
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                    0600);
    if (fd < 0) {
      *error = Errno(("cannot open the lock file " + m_lockPath).c_str());
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      *error = m_lockPath + " is not a lock file of this user; not using it";
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) {
        *error = "another simulator uses " + m_options.socketPath + " (" + m_lockPath + " is locked)";
      } else {
        errno = e;
        *error = Errno(("cannot lock " + m_lockPath).c_str());
      }
      return false;
    }
    // Locked; but the simulator that held it before may have removed the
    // file between our open and our lock. Then the lock is worth nothing.
    struct stat now {};
    if (::lstat(m_lockPath.c_str(), &now) == 0 && SameFile(now, st)) {
      m_lockFd = fd;
      return true;
    }
    ::close(fd);
  }
  *error = "cannot lock " + m_lockPath + ": it keeps being replaced";
  return false;
}

// Under the lock: no other simulator is setting up or serving this path.
bool SimServer::ListenUnix(std::string* error) {
  sockaddr_un addr;
  const std::string& path = m_options.socketPath;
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
    if (st.st_uid != ::geteuid()) {
      *error = path + " is a socket of another user; not replacing it";
      return false;
    }
    const int probe = ProbeListener(addr);
    if (probe == 0) {
      *error = "another program listens on " + path;
      return false;
    }
    if (probe != ECONNREFUSED && probe != ENOENT) {
      errno = probe;
      *error = Errno(("cannot tell whether anything listens on " + path).c_str());
      return false;
    }
    // Removed only if it is still the socket that was checked.
    struct stat again {};
    if (::lstat(path.c_str(), &again) == 0) {
      if (!SameFile(again, st) || !S_ISSOCK(again.st_mode)) {
        *error = path + " was replaced while it was checked; not touching it";
        return false;
      }
      ::unlink(path.c_str());
    }
  }
  m_unixFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_unixFd < 0 || ::bind(m_unixFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *error = Errno(("cannot bind " + path).c_str());
    if (m_unixFd >= 0) ::close(m_unixFd);
    m_unixFd = -1;
    return false;
  }
  if (::lstat(path.c_str(), &st) == 0) m_socketInode = st.st_ino;
  if (::listen(m_unixFd, 16) != 0) {
    *error = Errno(("cannot listen on " + path).c_str());
    return false;
  }
  return true;
}

bool SimServer::Listen(std::string* error) {
  if (!m_options.logPath.empty() && !OpenLog(error)) return false;
  if (!m_options.socketPath.empty() && (!LockSocketPath(error) || !ListenUnix(error))) return false;
  if (m_options.tcpPort >= 0 && !ListenTcp(error)) return false;
  if (m_options.serial && (!OpenSerial(error) || !MakeSerialLink(error))) return false;
  const SimDelivery& d = m_options.delivery;
  if (d.busy) m_busyUntil = d.busyMs > 0 ? NowMs() + d.busyMs : INT64_MAX;
  return true;
}

// With the refuse fault the port is bound (so that nobody else takes it)
// but not listened on: the kernel refuses every connection.
bool SimServer::ListenTcp(std::string* error) {
  m_tcpFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<std::uint16_t>(m_options.tcpPort));
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (m_tcpFd < 0 || ::setsockopt(m_tcpFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(m_tcpFd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 ||
      (!m_options.delivery.refuse && ::listen(m_tcpFd, 16) != 0)) {
    *error = Errno(("cannot listen on 127.0.0.1:" + std::to_string(m_options.tcpPort)).c_str());
    return false;
  }
  if (m_options.tcpPort == 0) {
    socklen_t len = sizeof in;
    ::getsockname(m_tcpFd, reinterpret_cast<sockaddr*>(&in), &len);
    std::fprintf(stderr, "qvprinter-sim: listening on 127.0.0.1:%u\n", ntohs(in.sin_port));
  }
  return true;
}

// The line is a pseudo-terminal: the host opens its slave, the simulator
// keeps the master. The slave is opened here once, to learn whether the
// kernel keeps a character size and parity set on it, and to give it its
// start settings: raw, with the printer's own speed, parity and flow
// control, as a port set up for the printer at boot. Then it is closed:
// while nobody has the slave open the master reports a hang-up, and inotify
// says when the host opens it.
//
// Afterwards the line keeps what the host last set, as a real port does (a
// reset when the host closes it could not be told apart from the settings
// of a host that opened it again at once). The host's settings are read
// when its bytes are read: a host that writes and at once puts other
// settings back (as a program that restores the line's old settings on
// close) has its last bytes judged by those. Starting with the printer's
// settings keeps that harmless for a host that restores what it found.
//
// On Linux a pseudo-terminal drops a character size and parity enable set
// on it, and tcsetattr fails (EINVAL) when nothing else of what it asks
// changes anything: a host that asks for 7 bits or parity again on the next
// open meets that error.
bool SimServer::OpenSerial(std::string* error) {
  m_ptyFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  char name[256];
  if (m_ptyFd < 0 || ::grantpt(m_ptyFd) != 0 || ::unlockpt(m_ptyFd) != 0 ||
      ::ptsname_r(m_ptyFd, name, sizeof name) != 0) {
    *error = Errno("cannot make a pseudo-terminal");
    return false;
  }
  m_ptyPath = name;
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios start{};
  if (slave < 0 || ::tcgetattr(slave, &start) != 0) {
    *error = Errno(("cannot open " + m_ptyPath).c_str());
    if (slave >= 0) ::close(slave);
    return false;
  }
  termios probe = start;
  ::cfmakeraw(&probe);
  probe.c_cflag = (probe.c_cflag & ~CSIZE) | CS7 | PARENB;
  termios seen{};
  m_formatVisible = ::tcsetattr(slave, TCSANOW, &probe) == 0 && ::tcgetattr(slave, &seen) == 0 &&
                    (seen.c_cflag & CSIZE) == CS7 && (seen.c_cflag & PARENB);
  termios ready = start;
  ::cfmakeraw(&ready);
  const LineSettings line = m_printer.Line();
  if (line.baud) {
    if (auto speed = SpeedOfBaud(*line.baud)) {
      ::cfsetispeed(&ready, *speed);
      ::cfsetospeed(&ready, *speed);
    }
  }
  ready.c_cflag &= ~(PARODD | CRTSCTS | CSTOPB);
  ready.c_cflag |= CREAD | CLOCAL;
  if (line.parity == Parity::Odd) ready.c_cflag |= PARODD;
  if (line.flow == Flow::Soft) ready.c_iflag |= IXON | IXOFF;
  if (line.flow == Flow::Hard) ready.c_cflag |= CRTSCTS;
  ready.c_cc[VMIN] = 1;
  ready.c_cc[VTIME] = 0;
  const bool made = ::tcsetattr(slave, TCSANOW, &ready) == 0;
  ::close(slave);
  if (!made) {
    *error = Errno(("cannot set up " + m_ptyPath).c_str());
    return false;
  }
  m_line = std::make_unique<Connection>();
  m_line->fd = m_ptyFd;
  m_line->link = Link::Serial;
  m_line->ended = true;
  m_watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_watchFd >= 0 && ::inotify_add_watch(m_watchFd, name, IN_OPEN | IN_CLOSE) < 0) {
    ::close(m_watchFd);
    m_watchFd = -1;
  }
  return true;
}

// A link already at the path is replaced only when it points to a
// pseudo-terminal (one left by an earlier run); anything else is refused.
bool SimServer::MakeSerialLink(std::string* error) {
  const std::string& link = m_options.serialLink;
  if (link.empty()) return true;
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode) || LinkTarget(link).rfind("/dev/pts/", 0) != 0) {
      *error = link + " exists and is not a link to a pseudo-terminal; not replacing it";
      return false;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(m_ptyPath.c_str(), link.c_str()) != 0) {
    *error = Errno(("cannot make the link " + link).c_str());
    return false;
  }
  m_linkMade = true;
  return true;
}

// Whether nobody has the line's slave open now.
bool SimServer::LineHungUp() const {
  pollfd p{m_ptyFd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

void SimServer::BeginLineSession(std::int64_t now) {
  Connection& c = *m_line;
  m_lineOpen = true;
  m_pendingClose = false;
  c.acceptedUs = NowUs();
  c.lastActivity = now;
  c.lastSent = now;
  c.ended = false;
  Bytes greeting = m_printer.TakeGreeting();
  if (!greeting.empty()) Queue(c, std::move(greeting), now);
}

// The host has closed the line (hungUp: and nobody has it open now, so what
// it wrote before is read and run, and the replies are dropped), or closed
// and opened it again (what waits is left for the new session).
void SimServer::EndLineSession(std::int64_t now, bool hungUp) {
  Connection& c = *m_line;
  if (hungUp) {
    c.peerGone = true;
    for (int i = 0; i < 64 && ReadFrom(c, now); ++i) {
    }
    c.out.clear();
    c.queued = 0;
    c.peerGone = false;
  }
  if (!c.ended) m_printer.End(c.session);
  if (!c.received.empty()) LogLine(c);
  c.received.clear();
  c.framesHeld = false;
  c.inputClosed = false;
  c.ended = true;
  m_lineOpen = false;
  m_pendingClose = false;
}

// The opens and closes of the slave, in order. inotify merges equal events
// that follow each other, so they are not counted: a close followed by an
// open is a new session, and whether the line is closed now is asked of
// the master (a hang-up while nobody has the slave open).
void SimServer::ReadLineEvents(std::int64_t now) {
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(m_watchFd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buf + at, sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_CLOSE) {
        m_pendingClose = true;
      } else if (event.mask & IN_OPEN) {
        if (m_lineOpen && m_pendingClose) EndLineSession(now, false);
        if (!m_lineOpen) BeginLineSession(now);
      }
    }
  }
  const bool hungUp = LineHungUp();
  if (m_lineOpen && hungUp) EndLineSession(now, true);
  else if (!m_lineOpen && !hungUp) BeginLineSession(now);
  if (!m_lineOpen) m_pendingClose = false;
}

void SimServer::ServeLine(short watchEvents, short lineEvents, std::int64_t now) {
  Connection& c = *m_line;
  if (watchEvents & POLLIN) {
    ReadLineEvents(now);
  } else if (m_watchFd < 0 && !m_lineOpen) {
    // Without inotify: is it open again? (A close and a quick open are
    // then one session.)
    pollfd p{m_ptyFd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (!(p.revents & POLLHUP) || (p.revents & POLLIN))) BeginLineSession(now);
  }
  if (!m_lineOpen) return;
  // What poll said may be older than a session begun just now: asked again.
  if ((lineEvents & (POLLHUP | POLLERR)) && LineHungUp()) {
    EndLineSession(now, true);
    return;
  }
  if ((lineEvents & POLLIN) && CanRead(c)) ReadFrom(c, now);
  if (c.inputClosed) {  // EIO: closed meanwhile
    EndLineSession(now, true);
    return;
  }
  if (lineEvents & POLLOUT) WriteTo(c, now);
  if (c.framesHeld && c.queued < kMaxQueuedBytes) RunLineFrames(c, now);
}

void SimServer::Run(const volatile std::sig_atomic_t* stop, const sigset_t* waitMask) {
  std::vector<pollfd> fds;
  const std::int64_t idleMs = m_options.delivery.idleMs;
  while (!*stop) {
    std::int64_t now = NowMs();
    fds.clear();
    const bool roomForMore = m_connections.size() < kMaxConnections;
    const std::size_t first = 4;
    fds.push_back({roomForMore ? m_unixFd : -1, POLLIN, 0});
    // A busy printer takes no connection while its job prints; those that
    // come meanwhile wait in the kernel's queue until it is done.
    const bool printing = now < m_busyUntil;
    const bool accepting = roomForMore && !m_options.delivery.refuse && !printing;
    fds.push_back({accepting ? m_tcpFd : -1, POLLIN, 0});
    // The line: inotify always, the master while the slave is open (while
    // it is closed the master reports a hang-up at once, every time).
    fds.push_back({m_line ? m_watchFd : -1, POLLIN, 0});
    short lineEvents = 0;
    std::int64_t wake = now + 60000;
    if (m_line && m_lineOpen) {
      if (CanRead(*m_line)) lineEvents |= POLLIN;
      if (!m_line->out.empty()) {
        if (m_line->out.front().due <= now) lineEvents |= POLLOUT;
        else wake = std::min(wake, m_line->out.front().due);
      }
    }
    fds.push_back({m_line && m_lineOpen ? m_ptyFd : -1, lineEvents, 0});
    if (m_tcpFd >= 0 && printing) wake = std::min(wake, m_busyUntil);
    if (m_line && !m_lineOpen && m_watchFd < 0) wake = std::min(wake, now + kLinePollMs);
    for (auto& c : m_connections) {
      short events = CanRead(*c) ? POLLIN : 0;
      if (!c->out.empty()) {
        if (c->out.front().due <= now) events |= POLLOUT;
        else wake = std::min(wake, c->out.front().due);
        const std::int64_t stuck = StuckSince(*c, now);
        if (stuck >= 0) wake = std::min(wake, stuck + idleMs);
      } else {
        wake = std::min(wake, c->lastActivity + idleMs);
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
    // newer one is served. Each gets at most one read per turn, and the
    // frames of one read run in time linear in its bytes: no connection
    // holds up the others for long.
    const std::size_t known = m_connections.size();
    for (std::size_t i = 0; i < known; ++i) {
      Connection& c = *m_connections[i];
      const short rev = fds[first + i].revents;
      if (c.dead) continue;
      if ((rev & (POLLHUP | POLLERR)) && !c.peerGone) {
        // Hung up for good (not just done writing): nobody reads replies
        // any more, but what it sent before still counts.
        c.peerGone = true;
        c.out.clear();
        c.queued = 0;
      }
      if (CanRead(c) && (rev & (POLLIN | POLLHUP | POLLERR))) ReadFrom(c, now);
      if (!c.dead && (rev & POLLOUT)) WriteTo(c, now);
      if (!c.dead && c.framesHeld && c.queued < kMaxQueuedBytes) RunFrames(c, now);
      if (!c.dead && c.inputClosed && !c.framesHeld && !c.ended) {
        c.ended = true;
        m_printer.End(c.session);
      }
      if (c.dead) continue;
      if (c.out.empty() && !c.framesHeld && (c.inputClosed || now - c.lastActivity >= idleMs)) {
        Close(c);
      } else if (const std::int64_t stuck = StuckSince(c, now); stuck >= 0 && now - stuck >= idleMs) {
        std::fprintf(stderr,
                     "qvprinter-sim: closing a connection that has not read its replies for %lld ms\n",
                     static_cast<long long>(idleMs));
        Close(c);
      }
    }
    std::erase_if(m_connections, [](const auto& c) { return c->dead; });

    if (fds[0].revents & POLLIN) Accept(m_unixFd, now);
    if (fds[1].revents & POLLIN) Accept(m_tcpFd, now);
    if (m_line) ServeLine(fds[2].revents, fds[3].revents, now);
  }
}

// Reads only while the connection's replies have room and none of its
// complete frames wait for it.
bool SimServer::CanRead(const Connection& c) const {
  return !c.dead && !c.inputClosed && !c.framesHeld && c.queued < kMaxQueuedBytes;
}

// Since when the connection's due replies have not moved, or -1 when none
// is due.
std::int64_t SimServer::StuckSince(const Connection& c, std::int64_t now) const {
  if (c.out.empty() || c.out.front().due > now) return -1;
  return std::max(c.lastSent, c.out.front().due);
}

void SimServer::Accept(int listener, std::int64_t now) {
  while (m_connections.size() < kMaxConnections) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a connection that went away meanwhile
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->link = listener == m_tcpFd ? Link::Tcp : Link::Unix;
    c->acceptedUs = NowUs();
    c->lastActivity = now;
    c->lastSent = now;
    Bytes greeting = m_printer.TakeGreeting();
    if (!greeting.empty()) Queue(*c, std::move(greeting), now);
    m_connections.push_back(std::move(c));
  }
}

bool SimServer::ReadFrom(Connection& c, std::int64_t now) {
  char buf[65536];
  const SimDelivery& d = m_options.delivery;
  const bool serial = c.link == Link::Serial;
  ssize_t n = serial ? ::read(c.fd, buf, sizeof buf)
                     : ::recv(c.fd, buf, d.shortWrite ? kShortWriteBytes : sizeof buf, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
    // On the line, EIO: the host has closed its end and everything it
    // wrote has been read.
    if (serial) c.inputClosed = true;
    else Close(c);
    return false;
  }
  if (n == 0) {
    c.inputClosed = true;
    return false;
  }
  c.lastActivity = now;
  std::size_t room = kMaxLoggedBytes - std::min(kMaxLoggedBytes, c.received.size());
  c.received.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  const std::string_view data(buf, static_cast<std::size_t>(n));
  if (c.outputShut) return true;  // cut off: read and forgotten
  if (serial) {
    // The host's settings as they are when its bytes arrive. Through wrong
    // ones the printer hears noise: nothing is run, and it answers noise.
    termios host{};
    if (::tcgetattr(m_ptyFd, &host) == 0) {
      const LineVerdict verdict = CheckLine(host, m_printer.Line(), m_formatVisible);
      if (!verdict.match && verdict.reason != m_lineReport)
        std::fprintf(stderr, "qvprinter-sim: the host's line settings differ from the printer's (%s; %s): %s\n",
                     LineText(m_printer.Line()).c_str(), verdict.reason.c_str(),
                     verdict.echo ? "not answering" : "answering line noise");
      m_lineReport = verdict.match ? std::string() : verdict.reason;
      if (!verdict.match) {
        if (!verdict.echo) Queue(c, LineNoise(data), now);
        return true;
      }
    }
  } else if (d.shortWrite || d.drop) {
    // Reset rather than an orderly end, so that a writer still sending sees
    // its write fail.
    linger hard{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    c.out.clear();
    c.queued = 0;
    Close(c);
    return true;
  }
  m_printer.Take(c.session, data);
  if (serial) RunLineFrames(c, now);
  else RunFrames(c, now);
  return true;
}

// The frames of the line one by one: once one changes the printer's line
// settings (a save of its baud rate, say), it listens with the new ones, and
// what the host sent after it with the old ones is noise.
void SimServer::RunLineFrames(Connection& c, std::int64_t now) {
  const LineSettings before = m_printer.Line();
  Bytes reply;
  while (c.queued < kMaxQueuedBytes) {
    if (!m_printer.RunOne(c.session, &reply)) {
      c.framesHeld = false;
      return;
    }
    Queue(c, std::move(reply), now);
    reply.clear();
    if (m_printer.Line() != before) {
      const std::size_t rest = c.session.HeldBytes();
      m_printer.Drop(c.session);
      if (rest > 0) Queue(c, LineNoise(Bytes(rest, '\0')), now);
      c.framesHeld = false;
      return;
    }
  }
  c.framesHeld = true;
}

// Runs the connection's complete frames while its replies have room.
// With close-mid-reply a TCP connection's frames run only up to the first
// one that is answered: that reply is cut, and the rest is never run.
void SimServer::RunFrames(Connection& c, std::int64_t now) {
  const bool cut = c.link == Link::Tcp && m_options.delivery.closeMidReply;
  std::vector<Bytes> replies;
  do {
    replies.clear();
    const std::size_t budget = cut ? 1 : kMaxQueuedBytes - std::min(c.queued, kMaxQueuedBytes);
    const bool all = m_printer.Run(c.session, budget, &replies);
    for (Bytes& reply : replies) Queue(c, std::move(reply), now);
    c.framesHeld = !all;
    if (c.cutAfterOut) {
      m_printer.Drop(c.session);
      c.framesHeld = false;
      return;
    }
  } while (c.framesHeld && c.queued < kMaxQueuedBytes);
}

void SimServer::Queue(Connection& c, Bytes reply, std::int64_t now) {
  const SimDelivery& d = m_options.delivery;
  if (d.noAnswer || c.peerGone || c.cutAfterOut || c.outputShut || reply.empty()) return;
  if (d.stray) reply.insert(0, Bytes("\x00\xFF\x00", 3));
  if (c.link == Link::Tcp && d.closeMidReply) {
    // Half of it (at least one byte), then the printer closes its side.
    reply.resize(std::max<std::size_t>(1, reply.size() / 2));
    c.cutAfterOut = true;
  }
  c.queued += reply.size();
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

void SimServer::WriteTo(Connection& c, std::int64_t now) {
  while (!c.out.empty() && c.out.front().due <= now) {
    Chunk& chunk = c.out.front();
    const char* data = chunk.bytes.data() + chunk.sent;
    const std::size_t size = chunk.bytes.size() - chunk.sent;
    ssize_t n = c.link == Link::Serial ? ::write(c.fd, data, size)
                                       : ::send(c.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      if (c.link == Link::Serial) {
        // The host has closed the line: its replies have nowhere to go.
        c.peerGone = true;
        c.out.clear();
        c.queued = 0;
        return;
      }
      Close(c);  // the reader has gone
      return;
    }
    c.lastActivity = now;
    c.lastSent = now;
    c.queued -= static_cast<std::size_t>(n);
    chunk.sent += static_cast<std::size_t>(n);
    if (chunk.sent < chunk.bytes.size()) return;
    c.out.pop_front();
  }
  if (c.out.empty() && c.cutAfterOut && !c.outputShut) {
    // An orderly end after the part sent, so that it reaches the host;
    // whatever it sends afterwards is read and forgotten until it closes.
    ::shutdown(c.fd, SHUT_WR);
    c.outputShut = true;
  }
}

void SimServer::Close(Connection& c) {
  if (c.dead) return;
  if (!c.ended) m_printer.End(c.session);
  c.ended = true;
  if (!c.received.empty()) LogLine(c);
  if (c.link != Link::Serial) ::close(c.fd);  // the line's master stays open
  c.fd = -1;
  c.dead = true;
}

void SimServer::LogLine(const Connection& c) {
  if (m_logFd < 0) return;
  std::string line = BytesToHexLine(c.received) + "\n";
  // The end is taken here, before any connection that waits is accepted
  // (Run serves the connections first): one client's connections one after
  // the other never overlap in the log.
  if (m_options.logTimes) line = std::to_string(c.acceptedUs) + " " + std::to_string(NowUs()) + " " + line;
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(m_logFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace qvsim
