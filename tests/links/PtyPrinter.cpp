/*
 * Puts a simulated printer behind a pseudo-terminal. The constructor loads the menu, opens the
 * pair and starts a thread that polls the master, compares the line's settings with the printer's
 * registers and writes back either the simulator's replies or noise. Callers and the thread share
 * the registers under m_mutex; the stop flag and the counters are atomics. Stopping goes in a
 * fixed order: flag, join, then close.
 */
#include "PtyPrinter.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace qvtest {
namespace {

constexpr int kBaudCode = 0x50, kParityCode = 0x51, kBitsCode = 0x52, kProtocolCode = 0x54;
constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The B constants are codes that need not equal the rate. An unlisted speed gives 0, which matches
// no entry of kBauds, so SettingsMatch() refuses it.
int BaudOf(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
  }
  return 0;
}

}  // namespace

PtyPrinter::PtyPrinter(const std::string& menu) {
  qvsim::SimMenu sim;
  std::string error;
  if (!sim.Load(menu, &error)) throw std::runtime_error("the menu cannot be loaded: " + error);
  qvsim::SimAnswers answers;
  answers.model = sim.printerName;
  m_printer = std::make_unique<qvsim::SimPrinter>(std::move(sim), answers);
  char name[256] = {};
  termios raw{};
  ::cfmakeraw(&raw);
  ::cfsetispeed(&raw, B9600);
  ::cfsetospeed(&raw, B9600);
  raw.c_cflag |= CLOCAL | CREAD;
  if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) throw std::runtime_error("no pseudo-terminal");
  m_path = name;
  ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
  ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
  // Started last, because Run() uses the printer and the descriptors at once; a throw further up
  // leaves no thread to join.
  m_thread = std::thread([this] { Run(); });
}

PtyPrinter::~PtyPrinter() { Unplug(); }

std::string PtyPrinter::Uri(const std::string& options) const {
  return "serial:" + m_path + "?" + (options.empty() ? "baud=9600+bits=8+parity=none+flow=dtrdsr" : options);
}

std::int32_t PtyPrinter::Register(int code) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int r = m_printer->Menu().FindRegister(code);
  return r < 0 ? -1 : m_printer->Menu().registers[r].value;
}

// The join comes before the closes, so Run() cannot poll a closed descriptor. A second call finds
// nothing to join and both descriptors at -1.
void PtyPrinter::Unplug() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_master >= 0) ::close(m_master);
  if (m_slave >= 0) ::close(m_slave);
  m_master = m_slave = -1;
}

bool PtyPrinter::SettingsMatch() const {
  termios t{};
  // On Linux the master reports the settings made on the slave.
  if (::tcgetattr(m_master, &t) != 0) return false;
  // The register holds an index: 3 stands for kBauds[3], 9600. A missing register gives -1 and
  // never matches.
  const int baudIndex = Register(kBaudCode);
  const int parity = Register(kParityCode);  // 0 none, 1 odd, 2 even
  const int bits = Register(kBitsCode) == 0 ? 7 : 8;
  const bool xonxoff = Register(kProtocolCode) == 1;
  if (baudIndex < 0 || baudIndex > 7 || BaudOf(::cfgetospeed(&t)) != kBauds[baudIndex]) return false;
  if (((t.c_cflag & CSIZE) == CS7 ? 7 : 8) != bits) return false;
  const int lineParity = !(t.c_cflag & PARENB) ? 0 : (t.c_cflag & PARODD) ? 1 : 2;
  if (lineParity != parity) return false;
  return ((t.c_iflag & IXON) != 0) == xonxoff;
}

void PtyPrinter::Run() {
  char buf[4096];
  while (!m_stop) {
    pollfd p{m_master, POLLIN, 0};
    // The 20 ms limit lets the loop notice m_stop on a silent line.
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n <= 0) continue;
    // UnplugAfter(2) answers two reads and drops the third; the initial -1 never gets here.
    if (m_unplugAfter == 0) {
      // Gone: the line disappears with the master, nothing answered.
      ::close(m_master);
      ::close(m_slave);
      m_master = m_slave = -1;
      return;
    }
    if (m_unplugAfter > 0) --m_unplugAfter;

    if (!SettingsMatch()) {
      // What a printer makes of bytes at another speed: noise back.
      ++m_noisy;
      const char noise[] = "\xF0\x0F\x55\xAA\xFF\x80";
      if (::write(m_master, noise, sizeof noise - 1) < 0) continue;
      continue;
    }
    std::vector<qvsim::Bytes> replies;
    {
      // Taken only now, since SettingsMatch() locks the same non-recursive mutex through
      // Register().
      std::lock_guard<std::mutex> lock(m_mutex);
      replies = m_printer->Receive(m_session, std::string_view(buf, static_cast<std::size_t>(n)));
    }
    for (const qvsim::Bytes& reply : replies) {
      std::size_t done = 0;
      // write() may take only part of a reply.
      while (done < reply.size()) {
        const ssize_t w = ::write(m_master, reply.data() + done, reply.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
      }
    }
  }
}

}  // namespace qvtest
