// The serial link: a line taken for one exchange at a time, set to the
// queue's line settings and put back as it was afterwards.
#include "GlobalStrings.h"
#include "LinkKinds.h"
#include "StreamExchange.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace qv {
namespace {

speed_t SpeedConstant(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
  }
  return B0;
}

constexpr int kUartFifoChars = 16;

// Bits on the line per character: start, data, parity, stop.
int CharBits(const LineSettings& line) { return 1 + line.bits + (line.parity == Parity::None ? 0 : 1) + line.stopBits; }

// Microseconds one character takes on the line.
int CharMicros(const LineSettings& line) { return static_cast<int>(1000000LL * CharBits(line) / std::max(line.baud, 1)); }

std::string FaultText(const std::string& device, LinkFault fault) {
  switch (fault) {
    case LinkFault::NoPermission: return FormatText(g_GlobalString.SerialNoPermission, device);
    case LinkFault::Busy: return FormatText(g_GlobalString.SerialLineBusy, device);
    case LinkFault::Gone: return FormatText(g_GlobalString.SerialLineGone, device);
    default: return {};
  }
}

ExchangeResult Failure(const std::string& device, LinkFault fault, std::string message = {}) {
  ExchangeResult r;
  r.fault = fault;
  r.message = message.empty() ? FaultText(device, fault) : std::move(message);
  return r;
}

// The line, held for one exchange.
class HeldLine {
 public:
  HeldLine(const std::string& device, const LineSettings& line) : m_device(device), m_line(line) {}
  ~HeldLine() { Release(); }
  HeldLine(const HeldLine&) = delete;
  HeldLine& operator=(const HeldLine&) = delete;

  // nullopt when the line is held and set; otherwise why not.
  std::optional<ExchangeResult> Take() {
    m_fd = ::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
      const int e = errno;
      if (e == EACCES || e == EPERM) return Failure(m_device, LinkFault::NoPermission);
      if (e == EBUSY) return Failure(m_device, LinkFault::Busy);
      return Failure(m_device, LinkFault::Gone);
    }
    if (!::isatty(m_fd))
      return Failure(m_device, LinkFault::BadAddress,
                     FormatText(g_GlobalString.DeviceUriUnusable, m_device + " is not a serial line"));
    // Another program that holds the line with a lock of its own.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) return Failure(m_device, errno == EWOULDBLOCK ? LinkFault::Busy : LinkFault::Gone);
    if (::ioctl(m_fd, TIOCEXCL) != 0) return Failure(m_device, LinkFault::Gone);
    m_exclusive = true;
    if (::tcgetattr(m_fd, &m_old) != 0) return Failure(m_device, LinkFault::Gone);
    m_haveOld = true;
    termios t = m_old;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= m_line.bits == 7 ? CS7 : CS8;
    switch (m_line.parity) {
      case Parity::None: break;
      case Parity::Even: t.c_cflag |= PARENB; break;
      case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
      case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
      case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    }
    if (m_line.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (m_line.flow == FlowControl::Soft) t.c_iflag |= IXON | IXOFF;
    if (m_line.flow == FlowControl::Hard) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = SpeedConstant(m_line.baud);
    const std::string noSpeed = FormatText(g_GlobalString.DeviceUriUnusable,
                                           "the serial line " + m_device + " cannot run at " + std::to_string(m_line.baud) + " baud");
    if (speed == B0 || ::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
      return Failure(m_device, LinkFault::BadAddress, noSpeed);
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0)
      return errno == EINVAL ? Failure(m_device, LinkFault::BadAddress, noSpeed) : Failure(m_device, LinkFault::Gone);
    // A driver may take what it can do instead of what was asked.
    termios now{};
    if (::tcgetattr(m_fd, &now) != 0) return Failure(m_device, LinkFault::Gone);
    if (::cfgetospeed(&now) != speed) return Failure(m_device, LinkFault::BadAddress, noSpeed);
    if (m_line.flow == FlowControl::DtrDsr) {
      // DTR up; the printer's DSR is its ready signal (not every line has
      // modem lines, a pseudo-terminal none).
      int bits = TIOCM_DTR;
      ::ioctl(m_fd, TIOCMBIS, &bits);
    }
    return std::nullopt;
  }

  int Fd() const { return m_fd; }
  // Bytes were written: the close waits for them to leave the line.
  void Wrote() { m_wrote = true; }

 private:
  void Release() {
    if (m_fd < 0) return;
    if (m_haveOld) {
      // What is still queued goes out at the settings it was written with,
      // within the time its bytes take (flow control may hold it back).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
      int queued = 0;
      while (::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(std::max(500, CharMicros(m_line))));
      // The driver's queue is empty once the last bytes are in the UART's
      // own buffer (16 characters on the common ones), still to go out at
      // these settings.
      if (m_wrote) std::this_thread::sleep_for(std::chrono::microseconds(kUartFifoChars * CharMicros(m_line)));
      ::tcsetattr(m_fd, TCSANOW, &m_old);
    }
    if (m_exclusive) ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);  // the flock goes with it
    m_fd = -1;
  }

  std::string m_device;
  LineSettings m_line;
  int m_fd = -1;
  bool m_exclusive = false;
  bool m_haveOld = false;
  bool m_wrote = false;
  termios m_old{};
};

class SerialLink final : public ILink {
 public:
  SerialLink(std::string device, const LineSettings& line, std::string note)
      : m_device(std::move(device)), m_line(line), m_note(std::move(note)) {}
  std::string Note() const override { return m_note; }
  std::string Key() const override { return "serial"; }
  std::string Text() const override { return "serial line " + m_device + " (" + LineText(m_line) + ")"; }
  bool CanRead() const override { return true; }
  ExchangeResult Send(const Bytes& bytes) override {
    ExchangeRequest r;
    r.bytes = bytes;
    return Exchange(r);
  }
  ExchangeResult Exchange(const ExchangeRequest& request) override { return SerialExchange(m_device, m_line, request); }
  std::optional<LineSettings> Line() const override { return m_line; }
  bool SetLine(const LineSettings& line) override {
    m_line = line;
    return true;
  }

 private:
  std::string m_device;
  LineSettings m_line;
  std::string m_note;
};

}  // namespace

ExchangeResult SerialExchange(const std::string& device, const LineSettings& line, const ExchangeRequest& request) {
  HeldLine held(device, line);
  if (auto failed = held.Take()) return *failed;
  StreamTiming timing;
  const int charMs = std::max(1, CharMicros(line) / 1000);
  // Ten characters of silence end a reply, at least 50 ms.
  timing.gapMs = std::max(50, 10 * charMs);
  timing.writeExtraMs = static_cast<int>(request.bytes.size() * static_cast<std::size_t>(CharMicros(line)) / 1000);
  if (!request.bytes.empty() && request.reply.maxBytes == 0) held.Wrote();
  return StreamExchange(held.Fd(), request, timing,
                        [&device](LinkFault fault, int) { return FaultText(device, fault); });
}

std::unique_ptr<ILink> MakeSerialLink(const std::string& device, const LineSettings& line, const std::string& note) {
  return std::make_unique<SerialLink>(device, line, note);
}

}  // namespace qv
