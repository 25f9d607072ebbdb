// The simulator's serial line (a real pseudo-terminal, opened and set up the
// way a host sets up a serial port) and the faults of its TCP port (real
// loopback connections).
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

using namespace simtest;

namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits at most ms for fd to become readable.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return r > 0;
}

// A host's line settings, as a queue's device URI gives them.
struct HostLine {
  int baud = 9600;  // 0: the speed is left as the host finds it
  char parity = 'n';
  int bits = 8;
  const char* flow = "none";
};

speed_t Speed(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 115200: return B115200;
  }
  ADD_FAILURE() << "no speed for " << baud;
  return B9600;
}

// The host's end of the line: opened as a serial port is (no controlling
// terminal), put in raw mode with the settings asked for, input flushed.
class SerialHost {
 public:
  SerialHost(const std::string& path, const HostLine& line) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return;
    termios t{};
    ::tcgetattr(m_fd, &t);
    ::cfmakeraw(&t);
    if (line.baud != 0) {
      ::cfsetispeed(&t, Speed(line.baud));
      ::cfsetospeed(&t, Speed(line.baud));
    }
    t.c_cflag = (t.c_cflag & ~CSIZE) | (line.bits == 7 ? CS7 : CS8) | CREAD | CLOCAL;
    t.c_cflag &= ~(PARENB | PARODD | CRTSCTS);
    if (line.parity == 'e') t.c_cflag |= PARENB;
    if (line.parity == 'o') t.c_cflag |= PARENB | PARODD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    const std::string flow = line.flow;
    if (flow == "soft") t.c_iflag |= IXON | IXOFF;
    if (flow == "hard") t.c_cflag |= CRTSCTS;
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) {
      // Linux: a pseudo-terminal drops the character size and parity
      // enable, and then says EINVAL when nothing else changed. What it
      // keeps must be as asked.
      EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
      termios seen{};
      EXPECT_EQ(::tcgetattr(m_fd, &seen), 0);
      EXPECT_EQ(::cfgetospeed(&seen), ::cfgetospeed(&t));
      EXPECT_EQ(seen.c_cflag & (PARODD | CRTSCTS), t.c_cflag & (PARODD | CRTSCTS));
      EXPECT_EQ(seen.c_iflag & (IXON | IXOFF), t.c_iflag & (IXON | IXOFF));
      EXPECT_EQ(seen.c_lflag & (ICANON | ECHO), 0u);
    }
    ::tcflush(m_fd, TCIFLUSH);
  }
  ~SerialHost() {
    if (m_fd >= 0) ::close(m_fd);
  }
  SerialHost(const SerialHost&) = delete;
  SerialHost& operator=(const SerialHost&) = delete;

  bool Open() const { return m_fd >= 0; }
  bool Write(std::string_view bytes) {
    return m_fd >= 0 && ::write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // At least n bytes, or what came within kGuardMs.
  Bytes Read(std::size_t n) {
    Bytes out;
    const long long deadline = NowMs() + kGuardMs;
    while (m_fd >= 0 && out.size() < n) {
      const long long left = deadline - NowMs();
      if (left <= 0 || !Readable(m_fd, static_cast<int>(left))) break;
      char buf[4096];
      const ssize_t r = ::read(m_fd, buf, sizeof buf);
      if (r > 0) out.append(buf, static_cast<std::size_t>(r));
      else if (r < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    return out;
  }
  // True when nothing arrives within ms.
  bool Quiet(int ms) { return !Readable(m_fd, ms); }

 private:
  int m_fd = -1;
};

// Whether this kernel keeps a character size and parity set on a
// pseudo-terminal (Linux forces 8 bits without parity).
bool PtyKeepsFormat() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  bool kept = false;
  if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    if (slave >= 0 && ::tcgetattr(slave, &t) == 0) {
      t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
      termios seen{};
      kept = ::tcsetattr(slave, TCSANOW, &t) == 0 && ::tcgetattr(slave, &seen) == 0 &&
             (seen.c_cflag & CSIZE) == CS7 && (seen.c_cflag & PARENB);
    }
    if (slave >= 0) ::close(slave);
  }
  if (master >= 0) ::close(master);
  return kept;
}

const char kRead21[] = "1B 1D 1E 05 03 01 21 1B 1D 1F";
const char kReply21[] = "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F";  // the start value 5
const char kSet21To9[] = "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 21 09 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F";

// Line noise: as many bytes as were sent, none of them the ESC that begins
// every reply.
void ExpectNoise(const Bytes& got, std::size_t sent) {
  EXPECT_EQ(got.size(), sent) << ToHex(got);
  EXPECT_EQ(got.find('\x1B'), Bytes::npos) << ToHex(got);
}

class SimLine : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> extra = {}, const std::string& menu = "sim-menu-serial.ini") {
    std::vector<std::string> args{"--socket", Socket(),       "--serial",          "--serial-link",
                                  Link(),     "--menu",       DataFile(menu),      "--log",
                                  Log()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.Error();
    m_line = m_sim.SerialPath();
    ASSERT_EQ(m_line.rfind("/dev/", 0), 0u) << m_line;
  }
  std::string Socket() const { return m_dir.File("printer.sock"); }
  std::string Link() const { return m_dir.File("printer.tty"); }
  std::string Log() const { return m_dir.File("printer.log"); }
  // One exchange on a fresh open of the line.
  Bytes AskLine(const HostLine& line, std::string_view requestHex, std::size_t replySize) {
    SerialHost host(m_line, line);
    EXPECT_TRUE(host.Open());
    EXPECT_TRUE(host.Write(Hex(requestHex)));
    return replySize ? host.Read(replySize) : Bytes();
  }

  TempDir m_dir;
  SimProcess m_sim;
  std::string m_line;
};

TEST_F(SimLine, ServesTheProtocolAndLogsEachOpen) {
  StartSim();
  char target[256] = {};
  ASSERT_GT(::readlink(Link().c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), m_line);

  EXPECT_EQ(ToHex(AskLine({}, kRead21, Hex(kReply21).size())), kReply21);
  {
    // A set with its read-back on one open; the values are the printer's,
    // whichever link asks.
    SerialHost host(m_line, {});
    ASSERT_TRUE(host.Write(Hex(kSet21To9)));
    ASSERT_TRUE(host.Write(Hex(kRead21)));
    EXPECT_EQ(ToHex(host.Read(12)), "1B 1D 1E 05 03 01 21 01 09 1B 1D 1F");
  }
  EXPECT_EQ(ToHex(Transact(Socket(), Hex(kRead21))), "1B 1D 1E 05 03 01 21 01 09 1B 1D 1F");

  ASSERT_EQ(m_sim.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(Log()), std::string(kRead21) + "\n" + kSet21To9 + " " + kRead21 + "\n" + kRead21 + "\n");
  struct stat st {};
  EXPECT_NE(::lstat(Link().c_str(), &st), 0) << "the link outlived the simulator";
}

TEST_F(SimLine, AHostThatClosesWithoutWaitingFindsItsSetOnTheNextOpen) {
  StartSim();
  for (int round = 0; round < 3; ++round) {
    {
      SerialHost host(m_line, {});
      ASSERT_TRUE(host.Write(Hex(kSet21To9)));
    }
    SerialHost host(m_line, {});
    ASSERT_TRUE(host.Write(Hex(kRead21)));
    EXPECT_EQ(ToHex(host.Read(12)), "1B 1D 1E 05 03 01 21 01 09 1B 1D 1F") << "round " << round;
  }
}

// ---- line settings ----------------------------------------------------------

struct LineCase {
  const char* name;
  std::vector<std::string> printer;  // options of the simulator
  HostLine host;
  bool noise;
  HostLine printerLine;          // the printer's own settings, to check afterwards
  bool needsFormat = false;      // a difference of character size or parity enable
  const char* menu = "sim-menu-serial.ini";
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineSettings : public SimLine, public ::testing::WithParamInterface<LineCase> {};

// Through settings that differ the printer hears noise: nothing it is sent
// is run, and what comes back is noise. Through matching ones it answers.
TEST_P(LineSettings, AnswersOnlyAHostWithItsOwnSettings) {
  const LineCase& c = GetParam();
  if (c.needsFormat && !PtyKeepsFormat())
    GTEST_SKIP() << "this kernel's pseudo-terminals force 8 bits without parity";
  StartSim(c.printer, c.menu);
  if (!c.noise) {
    EXPECT_EQ(ToHex(AskLine(c.host, kRead21, Hex(kReply21).size())), kReply21);
    return;
  }
  ExpectNoise(AskLine(c.host, kRead21, Hex(kRead21).size()), Hex(kRead21).size());
  ExpectNoise(AskLine(c.host, kSet21To9, Hex(kSet21To9).size()), Hex(kSet21To9).size());
  EXPECT_EQ(ToHex(AskLine(c.printerLine, kRead21, Hex(kReply21).size())), kReply21) << "the set was run";
}

const HostLine k9600{};
const LineCase kLineCases[] = {
    {"Matching", {}, k9600, false, k9600},
    {"MatchingDtrDsr", {}, {9600, 'n', 8, "dtrdsr"}, false, k9600},
    {"Matching7E1SoftAt19200", {"--baud", "19200", "--parity", "even", "--bits", "7", "--flow", "soft"},
     {19200, 'e', 7, "soft"}, false, {}},
    {"MatchingOdd", {"--parity", "odd"}, {9600, 'o', 8, "none"}, false, {}},
    {"MatchingHardWithoutLineItems", {"--flow", "hard"}, {9600, 'n', 8, "hard"}, false, {}, false, "sim-menu.ini"},
    {"StartsWithThePrintersSettings", {"--baud", "19200", "--flow", "soft"}, {0, 'n', 8, "soft"}, false, {}},
    {"BaudSlower", {}, {4800, 'n', 8, "none"}, true, k9600},
    {"BaudFaster", {}, {115200, 'n', 8, "none"}, true, k9600},
    {"BaudOfTheOption", {"--baud", "1200"}, k9600, true, {1200, 'n', 8, "none"}},
    {"HostOddPrinterNone", {}, {9600, 'o', 8, "none"}, true, k9600},
    {"HostNonePrinterOdd", {"--parity", "odd"}, k9600, true, {9600, 'o', 8, "none"}},
    {"HostEvenPrinterNone", {}, {9600, 'e', 8, "none"}, true, k9600, true},
    {"HostNonePrinterEven", {"--parity", "even"}, k9600, true, {9600, 'e', 8, "none"}, true},
    {"Host7BitsPrinter8", {}, {9600, 'n', 7, "none"}, true, k9600, true},
    {"Host8BitsPrinter7", {"--bits", "7"}, k9600, true, {9600, 'n', 7, "none"}, true},
    {"HostSoftPrinterDtrDsr", {}, {9600, 'n', 8, "soft"}, true, k9600},
    {"HostHardPrinterDtrDsr", {}, {9600, 'n', 8, "hard"}, true, k9600},
    {"HostNonePrinterSoft", {"--flow", "soft"}, k9600, true, {9600, 'n', 8, "soft"}},
    {"HostSoftPrinterHard", {"--flow", "hard"}, {9600, 'n', 8, "soft"}, true, {9600, 'n', 8, "hard"}, false,
     "sim-menu.ini"},
};
INSTANTIATE_TEST_SUITE_P(Sim, LineSettings, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line keeps the speed the last host set, as a real port does.
TEST_F(SimLine, KeepsTheSpeedTheLastHostSet) {
  StartSim();
  const HostLine leaves{0, 'n', 8, "none"};
  EXPECT_EQ(ToHex(AskLine(leaves, kRead21, 12)), kReply21);
  ExpectNoise(AskLine({4800, 'n', 8, "none"}, kRead21, Hex(kRead21).size()), Hex(kRead21).size());
  ExpectNoise(AskLine(leaves, kRead21, Hex(kRead21).size()), Hex(kRead21).size());
}

// The printer's line items are its line: a set of the baud rate changes the
// speed it listens at, from the save on, whichever link the set came on.
TEST_F(SimLine, FollowsASetOfItsBaudRateItem) {
  StartSim();
  const HostLine fast{19200, 'n', 8, "none"};
  AskLine(k9600, "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 50 04 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F", 0);
  ExpectNoise(AskLine(k9600, kRead21, Hex(kRead21).size()), Hex(kRead21).size());
  EXPECT_EQ(ToHex(AskLine(fast, "1B 1D 1E 05 03 01 50 1B 1D 1F", 12)), "1B 1D 1E 05 03 01 50 01 04 1B 1D 1F");

  // Back to 9600 and on to XON/XOFF, through the socket.
  EXPECT_EQ(Transact(Socket(), Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 50 03 1B 1D 1F "
                                   "1B 1D 1E 00 54 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F")),
            "");
  ExpectNoise(AskLine(k9600, kRead21, Hex(kRead21).size()), Hex(kRead21).size());
  EXPECT_EQ(ToHex(AskLine({9600, 'n', 8, "soft"}, kRead21, 12)), kReply21);
}

// ---- TCP faults -------------------------------------------------------------

// A connection to 127.0.0.1:port; the descriptor, or -errno.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  const int e = errno;
  ::close(fd);
  return -e;
}

enum class TcpOutcome { Refused, Silent, CutThenEnd };
struct TcpFaultCase {
  const char* name;
  const char* fault;
  TcpOutcome outcome;
};
void PrintTo(const TcpFaultCase& c, std::ostream* os) { *os << c.name; }

class TcpFault : public ::testing::TestWithParam<TcpFaultCase> {};

// Each fault as the host meets it; the Unix socket is served as usual, and
// what the fault kept from running has not run.
TEST_P(TcpFault, MeetsTheHostAsARealPortWould) {
  TempDir dir;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--socket", dir.File("s"), "--menu", DataFile("sim-menu.ini"), "--tcp",
                         std::to_string(port), "--fault", GetParam().fault}))
      << sim.Error();
  const int fd = Connect(port);
  if (GetParam().outcome == TcpOutcome::Refused) {
    EXPECT_EQ(fd, -ECONNREFUSED);
  } else {
    ASSERT_GE(fd, 0) << std::strerror(-fd);
    // A read, and behind it a set in the same write.
    const Bytes request = Hex(std::string(kRead21) + " " + kSet21To9);
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    if (GetParam().outcome == TcpOutcome::Silent) {
      EXPECT_FALSE(Readable(fd, 200));
    } else {
      Bytes got;
      ssize_t n = 0;
      char buf[256];
      while (Readable(fd, kGuardMs) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, n);
      EXPECT_EQ(n, 0) << "not an orderly end: " << std::strerror(errno);
      EXPECT_EQ(ToHex(got), ToHex(Hex(kReply21).substr(0, Hex(kReply21).size() / 2)));
    }
    ::close(fd);
  }
  EXPECT_EQ(ToHex(Transact(dir.File("s"), Hex(kRead21))), kReply21);
}

const TcpFaultCase kTcpFaultCases[] = {
    {"Refuse", "refuse", TcpOutcome::Refused},
    {"Busy", "busy", TcpOutcome::Silent},
    {"CloseMidReply", "close-mid-reply", TcpOutcome::CutThenEnd},
};
INSTANTIATE_TEST_SUITE_P(Sim, TcpFault, ::testing::ValuesIn(kTcpFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What waited while the job printed is run once it is done, like a real
// port-9100 printer takes the queued connection after its job.
TEST(TcpBusy, ServesTheWaitingConnectionWhenTheJobIsDone) {
  TempDir dir;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--socket", dir.File("s"), "--menu", DataFile("sim-menu.ini"), "--tcp",
                         std::to_string(port), "--fault", "busy", "--busy-ms", "400"}))
      << sim.Error();
  SimClient tcp("127.0.0.1", port);
  ASSERT_TRUE(tcp.Connected());
  ASSERT_TRUE(tcp.Write(Hex(std::string(kSet21To9) + " " + kRead21)));
  tcp.ShutdownWrite();
  EXPECT_EQ(ToHex(tcp.ReadToEnd()), "1B 1D 1E 05 03 01 21 01 09 1B 1D 1F");
}

}  // namespace
