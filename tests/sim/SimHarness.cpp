/*
 * Runs the simulator as a child process and talks to it over Unix or TCP sockets. SimProcess
 * follows the child's output up to its ready line, and later signals it and turns its end into a
 * status. SimClient holds one connection; a failed connect leaves the descriptor at -1, which its
 * methods check before using it. Transact joins the client's steps into one exchange.
 */
#include "SimHarness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace simtest {
namespace {

// The monotonic clock keeps deadlines unaffected by changes of the system time. Nanoseconds are
// cut to whole milliseconds: 2 s and 345678901 ns give 2345.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until fd is readable or the deadline passes; false on the deadline.
bool WaitReadable(int fd, long long deadline) {
  // The time left is worked out anew each round, so a signal that interrupts poll does not
  // lengthen the wait.
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // let the read report it
  }
}

}  // namespace

Bytes Hex(std::string_view text) {
  Bytes out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  // Pairs are formed after the blanks are gone, so "1 B1D" also gives 1B 1D. A last digit without
  // a partner is dropped, and a pair such as "ZZ" makes stoi throw.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

std::string ToHex(std::string_view bytes) {
  std::string out;
  char buf[4];
  // As unsigned char, FF prints as "FF"; a negative char would be widened and print as "FFFFFFFF".
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

namespace {

// Start passes Inherit for standard error, RunToEnd passes Pipe so that the text can be read back.
// An exception from the launch goes to the caller, and both turn it into m_error.
std::unique_ptr<qv::test::ChildProcess> StartSim(const std::vector<std::string>& args,
                                                 qv::test::ChildOutput err) {
  std::vector<std::string> all{SimPath()};
  all.insert(all.end(), args.begin(), args.end());
  qv::test::ChildOptions options;
  options.err = err;
  return std::make_unique<qv::test::ChildProcess>(all, options);
}

// Each call begins a new full period, so a method that waits and then reads can take up to twice
// kGuardMs.
qv::test::ChildProcess::Clock::time_point Guard() {
  return qv::test::ChildProcess::Clock::now() + std::chrono::milliseconds(kGuardMs);
}

}  // namespace

SimProcess::~SimProcess() {
  if (m_process && !m_process->Poll()) Stop(SIGTERM);
}

const std::string& SimProcess::Stdout() const {
  // A reference is returned, so the empty text needs an object that outlives the call.
  static const std::string kNone;
  return m_process ? m_process->Out() : kNone;
}

const std::string& SimProcess::Stderr() const {
  static const std::string kNone;
  return m_process ? m_process->Err() : kNone;
}

bool SimProcess::Start(const std::vector<std::string>& args) {
  // A restart waits for the new run's own ready line.
  m_error.clear();
  // An earlier run is killed before m_process is replaced.
  if (m_process && !m_process->Poll()) m_process->Kill();
  try {
    m_process = StartSim(args, qv::test::ChildOutput::Inherit);
  } catch (const std::exception& e) {
    m_process.reset();
    m_error = std::string("spawn: ") + e.what();
    return false;
  }
  // Lines naming a path (the serial line's) may come before "ready".
  const std::string& out = m_process->Out();
  // Decides whether the output so far settles the start. Only whole lines count: "/dev/pts/3\nrea"
  // is still open, and "dy\n" settles it. An unexpected line settles it too, so a wrong start
  // fails at once instead of after kGuardMs.
  auto settled = [&] {
    std::size_t at = 0;
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = out.substr(at, end - at);
      if (line == "ready" || line.empty() || line[0] != '/') return true;
    }
    return false;
  };
  if (!m_process->Read(Guard(), settled)) {
    m_error = "no ready line in time";
    return false;
  }
  // Reading can stop within the time without a deciding line, when the output has ended, so the
  // condition is tested again.
  if (!settled()) {
    m_error = "ended before it was ready";
    return false;
  }
  m_paths.clear();
  std::size_t at = 0;
  for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out.substr(at, end - at);
    // "ready" must be the last output so far. For "/dev/pts/3\nready\n" the path ends at 10 and is
    // kept, then "ready" ends at 16 and 17 is the size, so the start succeeds; further text after
    // it would fail.
    if (line == "ready" && end + 1 == out.size()) return true;
    if (line.empty() || line[0] != '/') break;
    m_paths.push_back(line);
  }
  m_error = "said '" + out + "' instead of ready";
  return false;
}

std::string SimProcess::SerialPath() const { return m_paths.empty() ? std::string() : m_paths.front(); }

// Needs a process in m_process, which Stop and RunToEnd make sure of.
int SimProcess::Wait() {
  std::optional<int> code = m_process->Wait(Guard());
  if (!code) {
    m_process->Kill();
    return -1;
  }
  // Whatever it printed after "ready" (and all of it for a run to the end).
  m_process->Read(Guard());
  // A code of 128 or more counts as an abnormal end: 2 stays 2, 143 becomes -1.
  return *code < 128 ? *code : -1;
}

int SimProcess::Stop(int signal) {
  // A simulator that ended before the signal gives -1 whatever its status was, so an early end
  // does not pass for a stop.
  if (!m_process || m_process->Poll()) return -1;
  m_process->Signal(signal);
  return Wait();
}

int SimProcess::RunToEnd(const std::vector<std::string>& args) {
  m_error.clear();
  try {
    m_process = StartSim(args, qv::test::ChildOutput::Pipe);
  } catch (const std::exception& e) {
    m_process.reset();
    m_error = std::string("spawn: ") + e.what();
    return -1;
  }
  // Read everything first: --help may be longer than the pipe holds.
  m_process->Read(Guard());
  return Wait();
}

SimClient::SimClient(const std::string& socketPath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for the final null, which the zeroed addr supplies. A path that is
  // too long leaves the client unconnected.
  if (socketPath.size() >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(m_fd);
    // Connected() then reports false, and the destructor does not close the descriptor again.
    m_fd = -1;
  }
}

SimClient::SimClient(const std::string& host, int tcpPort) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
  ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

SimClient::~SimClient() {
  if (m_fd >= 0) ::close(m_fd);
}

bool SimClient::Write(std::string_view bytes) {
  if (m_fd < 0) return false;
  // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising SIGPIPE,
  // which would end the test program.
  ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return n == static_cast<ssize_t>(bytes.size());
}

void SimClient::ShutdownWrite() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

Bytes SimClient::ReadToEnd(bool* timedOut) {
  Bytes out;
  if (timedOut) *timedOut = false;
  if (m_fd < 0) return out;
  // One deadline covers the whole reply, so a printer that sends a byte now and then cannot extend
  // it.
  long long deadline = NowMs() + kGuardMs;
  for (;;) {
    if (!WaitReadable(m_fd, deadline)) {
      if (timedOut) *timedOut = true;
      return out;
    }
    char buf[65536];
    ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero is an orderly close and a negative value an error such as a reset; both return what has
    // arrived, with *timedOut still false.
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Can return more than n bytes, as a recv takes whatever is there up to the buffer's size. A
// shorter result means a close, an error or the deadline.
Bytes SimClient::ReadAtLeast(std::size_t n) {
  Bytes out;
  long long deadline = NowMs() + kGuardMs;
  while (m_fd >= 0 && out.size() < n && WaitReadable(m_fd, deadline)) {
    char buf[65536];
    ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  return out;
}

std::size_t SimClient::WriteUntilBlocked(std::string_view unit, std::size_t maxBytes, int quietMs) {
  if (m_fd < 0 || unit.empty()) return 0;
  // Whole units are joined up to at least 64 KiB, so a send can start inside the first one. With a
  // 12-byte unit the block has 65544 bytes; after 65536 written, the next send starts at offset 4.
  std::string block;
  while (block.size() < 65536) block += unit;
  // Without O_NONBLOCK a send could wait for room for all its bytes, and the quiet time would not
  // be noticed. The old flags are put back at the end.
  const int flags = ::fcntl(m_fd, F_GETFL);
  ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
  std::size_t written = 0;
  while (written < maxBytes) {
    pollfd p{m_fd, POLLOUT, 0};
    // The quiet time starts again with each poll, so a slow but steady reader keeps the loop going
    // until maxBytes.
    int r = ::poll(&p, 1, quietMs);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) break;  // took nothing for quietMs
    // Always go on where the last write stopped, so the units stay whole.
    const std::size_t at = written % unit.size();
    const std::size_t n = std::min(block.size() - at, maxBytes - written);
    ssize_t sent = ::send(m_fd, block.data() + at, n, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (sent <= 0) break;
    written += static_cast<std::size_t>(sent);
  }
  ::fcntl(m_fd, F_SETFL, flags);
  return written;
}

bool SimClient::WaitClosedByPrinter() {
  long long deadline = NowMs() + kGuardMs;
  while (m_fd >= 0) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    // POLLIN is not asked for, so unread reply bytes do not wake the poll. POLLHUP and POLLERR are
    // reported unasked.
    pollfd p{m_fd, POLLRDHUP, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return true;
    if (r < 0 && errno != EINTR) return false;
  }
  return false;
}

// Failures come back as text in the reply, so a comparison with expected bytes fails and shows the
// reason. The writing side is closed before reading, which tells the simulator that the request is
// complete.
Bytes Transact(const std::string& socketPath, std::string_view request) {
  SimClient c(socketPath);
  if (!c.Connected()) return "<no connection>";
  if (!request.empty() && !c.Write(request)) return "<write failed>";
  c.ShutdownWrite();
  bool timedOut = false;
  Bytes reply = c.ReadToEnd(&timedOut);
  return timedOut ? reply + "<timed out>" : reply;
}

std::string DataFile(std::string_view name) { return std::string(QV_SIM_DATA) + "/" + std::string(name); }

std::string SimPath() { return QV_SIM_PATH; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back; -1 when either
// fails. The port is released on return, so another process can take it before the simulator does.
int FreeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace simtest
