// Starting and ending the simulator, and the command lines it refuses.
#include "RootOnly.h"
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace simtest;

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A socket file nobody listens on, as a killed simulator leaves it.
void MakeStaleSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsWithZeroAndRemovesItsSocket) {
  TempDir dir;
  const std::string sock = dir.File("p.sock");
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--socket", sock, "--menu", DataFile("sim-menu.ini")})) << sim.Error();
  ASSERT_TRUE(Exists(sock));
  // An open, silent connection must not hold up the end.
  SimClient idle(sock);
  ASSERT_TRUE(idle.Connected());
  EXPECT_EQ(sim.Stop(GetParam()), 0);
  EXPECT_FALSE(Exists(sock));
  EXPECT_FALSE(Exists(sock + ".lock"));
  EXPECT_EQ(sim.Stdout(), "ready\n");
}
INSTANTIATE_TEST_SUITE_P(Sim, StopSignal, ::testing::Values(SIGTERM, SIGINT));

TEST(SimStart, ReplacesAStaleSocketFile) {
  TempDir dir;
  const std::string sock = dir.File("p.sock");
  MakeStaleSocket(sock);
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--socket", sock, "--menu", DataFile("sim-menu.ini")})) << sim.Error();
  EXPECT_EQ(ToHex(Transact(sock, Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"))),
            "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F");
}

TEST(SimStart, LeavesALiveSimulatorAlone) {
  TempDir dir;
  const std::string sock = dir.File("p.sock");
  SimProcess first, second;
  ASSERT_TRUE(first.Start({"--socket", sock, "--menu", DataFile("sim-menu.ini")})) << first.Error();
  EXPECT_EQ(second.RunToEnd({"--socket", sock, "--menu", DataFile("sim-menu-minimal.ini")}), 1);
  // Still the first one's menu (item 21 starts at 5 there, at 1 in the other).
  EXPECT_EQ(ToHex(Transact(sock, Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"))),
            "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F");
}

// Another simulator in the middle of starting on the same path: it holds
// the lock and has bound the socket, but does not accept yet. Connecting is
// refused, as at a stale socket; the socket must still be left to it.
TEST(SimStart, LeavesTheSocketToASimulatorStartingOnIt) {
  TempDir dir;
  const std::string sock = dir.File("p.sock");
  const int lock = ::open((sock + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, sock.data(), sock.size());
  ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct stat before {}, after {};
  ASSERT_EQ(::lstat(sock.c_str(), &before), 0);

  SimProcess second;
  EXPECT_EQ(second.RunToEnd({"--socket", sock, "--menu", DataFile("sim-menu.ini")}), 1);
  ASSERT_EQ(::lstat(sock.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // It died there: lock gone, socket and lock file left behind. Now the
  // socket is stale and is replaced.
  ::close(bound);
  ::close(lock);
  SimProcess third;
  ASSERT_TRUE(third.Start({"--socket", sock, "--menu", DataFile("sim-menu.ini")})) << third.Error();
  EXPECT_EQ(ToHex(Transact(sock, Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"))),
            "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F");
}

// Only root can make a stale socket of another user here.
TEST(SimStart, LeavesAStaleSocketOfAnotherUserAlone) {
  QV_SKIP_UNLESS_ROOT("to give the socket to another user");
  TempDir dir;
  const std::string sock = dir.File("p.sock");
  MakeStaleSocket(sock);
  ASSERT_EQ(::lchown(sock.c_str(), 65534, 65534), 0);
  SimProcess sim;
  EXPECT_EQ(sim.RunToEnd({"--socket", sock, "--menu", DataFile("sim-menu.ini")}), 1);
  struct stat st {};
  ASSERT_EQ(::lstat(sock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_uid, 65534u);
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the temporary directory
  int status;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }


class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, EndsWithoutListening) {
  TempDir dir;
  // A regular file where the socket should go, and a menu over 16 MiB.
  const std::string plain = dir.File("plain");
  ASSERT_EQ(::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  // Links to it where a log or a lock file would go, and a FIFO nobody reads.
  ASSERT_EQ(::symlink(plain.c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(::symlink(plain.c_str(), dir.File("l.lock").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const std::string huge = dir.File("huge.ini");
  const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (16 << 20) + 1), 0);
  ::close(fd);
  std::vector<std::string> args;
  for (std::string a : GetParam().args) {
    if (!a.empty() && a[0] == '@') a = dir.Path() + a.substr(1);
    if (a == "MENU") a = DataFile("sim-menu.ini");
    if (a == "SERIALMENU") a = DataFile("sim-menu-serial.ini");
    args.push_back(a);
  }
  SimProcess sim;
  EXPECT_EQ(sim.RunToEnd(args), GetParam().status);
  EXPECT_EQ(sim.Stdout(), "");
  EXPECT_FALSE(Exists(dir.File("s")));
  EXPECT_FALSE(Exists(dir.File("l")));
  EXPECT_EQ(ReadFile(plain), "");  // a file in the way is not touched
  struct stat st {};
  EXPECT_TRUE(::lstat(plain.c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

const RefusedCase kRefusedCases[] = {
    {"NoSocket", {"--menu", "MENU"}, 2},
    {"NoMenu", {"--socket", "@/s"}, 2},
    {"UnknownFault", {"--socket", "@/s", "--menu", "MENU", "--fault", "slow"}, 2},
    {"UnknownOption", {"--socket", "@/s", "--menu", "MENU", "--colour"}, 2},
    {"BadPort", {"--socket", "@/s", "--menu", "MENU", "--tcp", "70000"}, 2},
    {"MissingMenu", {"--socket", "@/s", "--menu", "@/none.ini"}, 1},
    {"MenuTooLarge", {"--socket", "@/s", "--menu", "@/huge.ini"}, 1},
    {"FileInTheWay", {"--socket", "@/plain", "--menu", "MENU"}, 1},
    {"LogThroughALink", {"--socket", "@/s", "--menu", "MENU", "--log", "@/link"}, 1},
    {"LogIsAFifo", {"--socket", "@/s", "--menu", "MENU", "--log", "@/fifo"}, 1},
    {"LockFileIsALink", {"--socket", "@/l", "--menu", "MENU"}, 1},
    {"SerialLinkInTheWay", {"--serial", "--serial-link", "@/plain", "--menu", "MENU"}, 1},
    {"SerialLinkWithoutSerial", {"--socket", "@/s", "--menu", "MENU", "--serial-link", "@/t"}, 2},
    {"BadBaud", {"--serial", "--menu", "MENU", "--baud", "1234"}, 2},
    {"BadParity", {"--serial", "--menu", "MENU", "--parity", "mark"}, 2},
    {"BadBits", {"--serial", "--menu", "MENU", "--bits", "9"}, 2},
    {"BadFlow", {"--serial", "--menu", "MENU", "--flow", "rts"}, 2},
    {"BaudTheMenuHasNot", {"--serial", "--menu", "SERIALMENU", "--baud", "300"}, 2},
    {"FlowTheMenuHasNot", {"--serial", "--menu", "SERIALMENU", "--flow", "hard"}, 2},
    {"TcpFaultWithoutTcp", {"--socket", "@/s", "--menu", "MENU", "--fault", "busy"}, 2},
    {"BadBusyTime", {"--tcp", "0", "--menu", "MENU", "--fault", "busy", "--busy-ms", "-1"}, 2},
};
INSTANTIATE_TEST_SUITE_P(Sim, Refused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimStart, BoundsWhatAHostileMenuAsksFor) {
  TempDir dir;
  const std::string menu = dir.File("hostile.ini");
  std::string set;
  for (int i = 0; i < 5000; ++i) set += "1B ";
  {
    std::ofstream out(menu);
    out << "[BaseSection]\nItemCount=2147483647\n[AdvanceSection]\nItemCount=-5\n"
        << "[BaseItem01]\nGetInstruction=21\nParameterCount=99\nDefault=3\nSetInstruction="
        << set << "\n";
  }
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--socket", dir.File("s"), "--menu", menu})) << sim.Error();
  // An unknown width is answered as one byte.
  EXPECT_EQ(ToHex(Transact(dir.File("s"), Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"))),
            "1B 1D 1E 05 03 01 21 01 03 1B 1D 1F");
}

TEST(SimHelp, NamesEveryOptionAndFaultMode) {
  SimProcess sim;
  ASSERT_EQ(sim.RunToEnd({"--help"}), 0);
  for (const char* word :
       {"--socket", "--menu", "--model", "--log", "--log-times", "--tcp", "--fault", "--menu-separate",
        "--late-ms", "--measure-height", "--idle-ms", "no-answer", "late-answer", "pieces",
        "stray", "bad-crc", "bad-image", "oversized-image", "oversized-length", "empty-menu",
        "drop", "short-write", "--serial", "--serial-link", "--baud", "--parity", "--bits", "--flow",
        "--busy-ms", "busy", "refuse", "close-mid-reply"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(sim.Stdout().find(word), std::string::npos);
  }
}

}  // namespace
