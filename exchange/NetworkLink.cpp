// The network link: socket://HOST[:PORT], one TCP connection per exchange,
// IPv4 or IPv6 as the name resolves.
#include "GlobalStrings.h"
#include "LinkKinds.h"
#include "StreamExchange.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qv {
namespace {

// Sends one request to a network printer and brings back its reply, with Send being an Exchange
// whose request holds only the bytes. Exchange asks Connect for a socket, hands it to
// StreamExchange and closes it, so no connection outlives the call. Connect resolves the host and
// tries its addresses in turn through ConnectOne. When none answers, it fills in a failure that
// Exchange returns unchanged. The members are set once by the constructor and only read
// afterwards.
class NetworkLink final : public ILink {
 public:
  NetworkLink(std::string host, int port, int connectTimeoutMs)
      : m_host(std::move(host)), m_port(port), m_connectTimeoutMs(connectTimeoutMs) {}
  std::string Key() const override { return "network"; }
  std::string Text() const override { return "network " + Where(); }
  bool CanRead() const override { return true; }
  ExchangeResult Send(const Bytes& bytes) override {
    ExchangeRequest r;
    r.bytes = bytes;
    return Exchange(r);
  }
  ExchangeResult Exchange(const ExchangeRequest& request) override;

 private:
  std::string Where() const {
    // A colon in the host marks an IPv6 literal, which needs brackets to keep its colons apart
    // from the port's: "fe80::1" with port 9100 gives "[fe80::1]:9100". This form is for messages
    // only; Connect resolves the bare m_host.
    const bool v6 = m_host.find(':') != std::string::npos;
    return (v6 ? "[" + m_host + "]" : m_host) + ":" + std::to_string(m_port);
  }
  std::string FaultText(LinkFault fault) const {
    switch (fault) {
      case LinkFault::Busy: return FormatText(g_GlobalString.NetworkPrinterBusy, Where());
      case LinkFault::Gone: return FormatText(g_GlobalString.NetworkPrinterGone, Where());
      default: return {};
    }
  }
  ExchangeResult Failure(LinkFault fault, std::string message = {}) const {
    ExchangeResult r;
    r.fault = fault;
    // FaultText has words only for Busy and Gone, so another fault must bring its own message or
    // it goes out with none.
    r.message = message.empty() ? FaultText(fault) : std::move(message);
    return r;
  }
  // A connected non-blocking socket, or the failure.
  int Connect(ExchangeResult& failure) const;

  std::string m_host;
  int m_port;
  int m_connectTimeoutMs;
};

// Connects one address within the time left; 0, or the errno (ETIMEDOUT).
int ConnectOne(int fd, const addrinfo& ai, int timeoutMs) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return 0;
  // The socket is non-blocking, so EINPROGRESS means the attempt is under way and any other errno
  // is final.
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int r;
  do r = ::poll(&p, 1, timeoutMs);
  while (r < 0 && errno == EINTR);
  if (r == 0) return ETIMEDOUT;
  // Being writable only says the attempt has ended. SO_ERROR tells how: 0 when connected,
  // otherwise the errno of the refusal or routing failure.
  int error = 0;
  socklen_t len = sizeof error;
  if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno ? errno : EIO;
  return error;
}

int NetworkLink::Connect(ExchangeResult& failure) const {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  const std::string port = std::to_string(m_port);
  const int gai = ::getaddrinfo(m_host.c_str(), port.c_str(), &hints, &list);
  if (gai != 0) {
    failure = Failure(LinkFault::BadAddress,
                      FormatText(g_GlobalString.DeviceUriUnusable, "the host \"" + m_host + "\" cannot be found"));
    return -1;
  }
  // Refused or out of time on every address: busy. Unreachable: gone.
  LinkFault fault = LinkFault::Gone;
  int fd = -1;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    // Without SOCK_NONBLOCK, connect itself would block and the timeout given to poll would have
    // no effect.
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    // Each address gets the full timeout: with 3000 ms, two silent addresses take about 6000 ms.
    const int error = ConnectOne(fd, *ai, m_connectTimeoutMs);
    if (error == 0) break;
    // Busy sticks once set, so a refusal on one address outweighs an unreachable one tried later.
    if (error == ECONNREFUSED || error == ETIMEDOUT) fault = LinkFault::Busy;
    ::close(fd);
    // Keeps the closed descriptor from passing for a connected one in the test after the loop.
    fd = -1;
  }
  ::freeaddrinfo(list);
  if (fd < 0) {
    failure = Failure(fault);
    return -1;
  }
  // Turns off Nagle's algorithm, so a short command is not held back waiting for earlier data to
  // be acknowledged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

ExchangeResult NetworkLink::Exchange(const ExchangeRequest& request) {
  ExchangeResult failure;
  const int fd = Connect(failure);
  if (fd < 0) return failure;
  StreamTiming timing;
  timing.gapMs = 50;
  ExchangeResult result =
      StreamExchange(fd, request, timing, [this](LinkFault fault, int) { return FaultText(fault); });
  ::close(fd);
  return result;
}

}  // namespace

std::unique_ptr<ILink> MakeNetworkLink(const std::string& host, int port, int connectTimeoutMs) {
  return std::make_unique<NetworkLink>(host, port, connectTimeoutMs);
}

}  // namespace qv
