// The simulator under clients that flood it or never read its replies: the
// others are still served, and what it holds for one connection is bounded.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace simtest;

namespace {

const char kRead[] = "1B 1D 1E 05 03 01 21 1B 1D 1F";
const char kReply[] = "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F";

class SimLoad : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--socket", Socket(), "--menu", DataFile("sim-menu.ini")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.Error();
  }
  std::string Socket() const { return m_tempDir.File("printer.sock"); }

  TempDir m_tempDir;
  SimProcess m_sim;
};

struct FloodCase {
  const char* name;
  const char* unit;  // written over and over
};
void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class Flood : public SimLoad, public ::testing::WithParamInterface<FloodCase> {};

// Frame heads without a tail are what made each read of the flood cost time
// growing with the square of its size. While they pour in, a row of other
// clients must each get their answer; all of them together are given the
// time one exchange may take.
TEST_P(Flood, OtherClientsAreAnsweredWhileOneSendsFrameHeads) {
  StartSim();
  SimClient flooder(Socket());
  ASSERT_TRUE(flooder.Connected());
  const Bytes unit = Hex(GetParam().unit);
  Bytes block;
  while (block.size() < 65536) block += unit;
  constexpr std::size_t kMaxFlood = 256u << 20;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> sent{0};
  std::thread writer([&] {
    while (!stop && sent < kMaxFlood && flooder.Write(block)) sent += block.size();
  });
  // Once a block has gone out, the simulator is busy with the flood.
  for (int i = 0; i < kGuardMs && sent == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  int answered = 0;
  for (int i = 0; i < 10 && std::chrono::steady_clock::now() < deadline; ++i) {
    EXPECT_EQ(ToHex(Transact(Socket(), Hex(kRead))), kReply) << "exchange " << i;
    ++answered;
  }
  const bool inTime = std::chrono::steady_clock::now() < deadline;
  stop = true;
  writer.join();
  EXPECT_EQ(answered, 10);
  EXPECT_TRUE(inTime) << "ten exchanges took longer than one may; flood bytes sent: " << sent;

  // The flooding connection itself is still served once a tail ends the heads.
  ASSERT_TRUE(flooder.Write(Hex("1B 1D 1F") + Hex(kRead)));
  flooder.ShutdownWrite();
  const std::string rest = ToHex(flooder.ReadToEnd());
  ASSERT_GE(rest.size(), std::string(kReply).size());
  EXPECT_EQ(rest.substr(rest.size() - std::string(kReply).size()), kReply) << rest.substr(0, 200);
}

const FloodCase kFloodCases[] = {
    {"FrameStarts", "1B 1D 1E"},
    {"ValueReadHeads", "1B 1D 1E 05 03"},
};
INSTANTIATE_TEST_SUITE_P(Sim, Flood, ::testing::ValuesIn(kFloodCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that sends requests and does not read: the simulator stops taking
// them once its replies wait (the writer blocks, as at a printer whose output
// buffer is full), and loses none of them when the client reads again.
TEST_F(SimLoad, StopsTakingRequestsWhileItsRepliesAreNotRead) {
  StartSim();
  SimClient c(Socket());
  ASSERT_TRUE(c.Connected());
  const Bytes request = Hex(kRead);
  constexpr std::size_t kCap = 16u << 20;  // 16 MiB of requests: 19 MiB of replies
  const std::size_t written = c.WriteUntilBlocked(request, kCap, 1000);
  EXPECT_LT(written, kCap) << "the simulator took every request without its replies being read";

  // The rest of a cut request, and the end, go out while the replies are read.
  const std::size_t cut = written % request.size();
  std::thread finish([&] {
    if (cut != 0) c.Write(std::string_view(request).substr(cut));
    c.ShutdownWrite();
  });
  bool timedOut = false;
  const Bytes replies = c.ReadToEnd(&timedOut);
  finish.join();
  EXPECT_FALSE(timedOut);
  const std::size_t requests = (written + request.size() - 1) / request.size();
  const Bytes reply = Hex(kReply);
  ASSERT_EQ(replies.size(), requests * reply.size());
  for (std::size_t i = 0; i < requests; ++i) {
    if (replies.compare(i * reply.size(), reply.size(), reply) != 0) {
      ADD_FAILURE() << "reply " << i << ": " << ToHex(replies.substr(i * reply.size(), reply.size()));
      break;
    }
  }
}

// One that never reads at all does not hold its place for ever: once its
// replies have not moved for --idle-ms, the connection is closed.
TEST_F(SimLoad, ClosesAConnectionWhoseRepliesAreNeverRead) {
  StartSim({"--idle-ms", "300"});
  SimClient stuck(Socket());
  ASSERT_TRUE(stuck.Connected());
  stuck.WriteUntilBlocked(Hex(kRead), 16u << 20, 1000);
  EXPECT_TRUE(stuck.WaitClosedByPrinter());
  EXPECT_EQ(ToHex(Transact(Socket(), Hex(kRead))), kReply);
}

}  // namespace
