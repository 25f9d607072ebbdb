#include "FakePortLibrary.h"
#include "base/FileUtil.h"
#include "ProfileFile.h"
#include "PrinterExchange.h"
#include "TempDir.h"

#include <optional>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <fstream>

namespace fs = std::filesystem;
using qv::test::FakePortLibrary;

namespace {

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qv_worker_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ini = (dir / "QA-210.ini").string();
    fs::remove(ini);
  }
  void TearDown() override {
    temp.reset();
  }

  // Runs one exchange as a session does: the worker, then its record in the
  // per-printer file on this thread (the Count afterwards in `count`).
  bool Run(qv::PrinterExchange& w, int printer, const std::string& hex, bool read, bool reset,
           std::uint32_t want = 1024, int leastByte = 0) {
    w.SetParameters(printer, hex, read, 3500, leastByte, reset, 0, want);
    w.Start();
    w.WaitUntilFinished();
    count = qv::RecordExchange(ini, w.Outcome());
    return w.Result();
  }
  std::string Ini(const char* key) {
    auto f = qv::ProfileFile::Load(ini);
    return f ? f->ReadString("ReadPrinter", key, "<absent>") : "<no file>";
  }

  std::optional<qv::test::TempDir> temp;
  fs::path dir;
  std::string ini;
  std::int32_t count = -1;
  qv::test::FakePortLibrary lib;
};

TEST_F(Worker, PortThatCannotBeOpenedChangesNothing) {
  lib.openResult = -1;
  qv::PrinterExchange w(lib);
  EXPECT_FALSE(Run(w, 0, "1B 1D 1E 05 03 01 21 1B 1D 1F", true, false));
  EXPECT_EQ(lib.openArgs, std::vector<int>{1});  // the library counts from 1
  EXPECT_TRUE(lib.writes.empty());
  EXPECT_EQ(lib.closes, 0);
  EXPECT_EQ(Ini("Count"), "<no file>");
  EXPECT_FALSE(w.Outcome().portOpened);
  EXPECT_FALSE(w.Outcome().readAttempted);
  EXPECT_FALSE(w.Outcome().succeeded);
  EXPECT_EQ(count, 0);
  // A file already there is left as it was, and its Count is what comes back.
  std::ofstream(ini) << "[ReadPrinter]\r\nCount=7\r\nLast=-1\r\n";
  qv::PrinterExchange again(lib);
  EXPECT_FALSE(Run(again, 0, "1B", true, false));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(qv::ReadWholeFile(ini).value_or(""), "[ReadPrinter]\r\nCount=7\r\nLast=-1\r\n");
}

TEST_F(Worker, NegativePrinterNumberNeverCallsTheLibrary) {
  qv::PrinterExchange w(lib);
  EXPECT_FALSE(Run(w, -1, "1B", true, false));
  EXPECT_EQ(lib.opens, 0);
}

TEST_F(Worker, WriteOnlyExchangeDoesNotCountARead) {
  std::ofstream(ini) << "[ReadPrinter]\r\nCount=41\r\nLast=0\r\n";
  qv::PrinterExchange w(lib);
  EXPECT_TRUE(Run(w, 2, "1B ZZ 1D", false, false));
  ASSERT_EQ(lib.writes.size(), 1u);
  EXPECT_EQ(lib.writes[0], (std::vector<std::uint8_t>{0x1B, 0x00, 0x1D}));  // invalid pair as 00
  EXPECT_TRUE(lib.readCalls.empty());
  EXPECT_EQ(Ini("Count"), "41");
  EXPECT_EQ(Ini("Last"), "-1");
  EXPECT_EQ(lib.closes, 1);
}

TEST_F(Worker, FailedOrShortWriteFails) {
  for (int result : {-2, 3}) {
    SCOPED_TRACE(result);
    lib.writeResult = result;
    qv::PrinterExchange w(lib);
    EXPECT_FALSE(Run(w, 0, "1B 1D 1E 05 03 01 21 1B 1D 1F", true, false));
    EXPECT_TRUE(lib.readCalls.empty());
    EXPECT_EQ(Ini("Last"), "0");
    EXPECT_EQ(Ini("Count"), "0");  // no read was attempted
  }
}

TEST_F(Worker, CountGrowsForEveryReadAttemptAcrossRuns) {
  lib.reads.push_back({{0x1B, 0x1D, 0x1E, 0x05}, 0});
  {
    qv::PrinterExchange w(lib);
    EXPECT_TRUE(Run(w, 0, "1B", true, false));
  }
  {
    qv::PrinterExchange w(lib);  // nothing scripted: time-out
    EXPECT_FALSE(Run(w, 0, "1B", true, false));
  }
  EXPECT_EQ(Ini("Count"), "2");
  EXPECT_EQ(Ini("Last"), "0");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(lib.readCalls[0].timeoutMs, 3500);
}

// A count at its largest value stays there instead of wrapping negative
// (which would also stop the session's failure rule from counting it as a
// read; see SessionExchange).
TEST_F(Worker, CountStopsAtItsLargestValue) {
  std::ofstream(ini) << "[ReadPrinter]\r\nCount=2147483647\r\n";
  qv::PrinterExchange w(lib);
  EXPECT_FALSE(Run(w, 0, "1B", true, false));
  EXPECT_EQ(Ini("Count"), "2147483647");
  EXPECT_EQ(count, 2147483647);
}

// Two processes on one printer (the window open while a scheduled qvctl
// runs) record their exchanges in the same per-printer file at once: no
// update is lost, nothing else in the file is, and each process sees its
// own Count grow.
TEST_F(Worker, TwoProcessesRecordingAtOnceLoseNoCount) {
  std::ofstream(ini) << "[PrinterInfo]\r\nPrinterName=QA-210\r\n[ReadPrinter]\r\nCount=5\r\nLast=0\r\n";
  constexpr int kReads = 100;  // per process, each followed by a write-only exchange
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Both start together, when the parent closes the gate.
      ::close(gate[1]);
      char unused;
      while (::read(gate[0], &unused, 1) < 0 && errno == EINTR) {
      }
      int status = 0;
      std::int32_t previous = 0;
      for (int i = 0; i < kReads; ++i) {
        qv::ExchangeOutcome read;
        read.portOpened = read.readAttempted = true;
        read.succeeded = i % 2 == 0;
        const std::int32_t now = qv::RecordExchange(ini, read);
        if (now <= previous) status = 2;  // this process's own read not counted
        previous = now;
        qv::ExchangeOutcome write;  // a set command: Last rewritten, nothing counted
        write.portOpened = write.succeeded = true;
        if (qv::RecordExchange(ini, write) < now) status = 3;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(Ini("Count"), std::to_string(5 + 2 * kReads));
  EXPECT_EQ(Ini("Last"), "-1");
  auto f = qv::ProfileFile::Load(ini);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ReadString("PrinterInfo", "PrinterName", ""), "QA-210");
}

TEST_F(Worker, DrainThenReadAllJoinsPiecesInOrder) {
  // Two leftovers the drain discards, then the reply in three pieces.
  lib.leftovers = {{{0xEE}, 0}, {{0xEE}, 0}};
  lib.reads = {{{0x1B, 0x1D}, 0}, {{0x1E, 0x05}, 0, true}, {{0x03}, 0, true}};
  qv::PrinterExchange w(lib);
  ASSERT_TRUE(Run(w, 0, "1B 1D 1E 05 03 01 21 1B 1D 1F", true, true, 4096));
  ASSERT_GE(lib.readCalls.size(), 10u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lib.readCalls[i].timeoutMs, 10);
  EXPECT_EQ(lib.readCalls[5].timeoutMs, 20);
  EXPECT_EQ(lib.readCalls[5].count, 32767);
  EXPECT_EQ(lib.readCalls[6].timeoutMs, 3500);
  EXPECT_EQ(lib.readCalls[7].timeoutMs, 100);
  std::uint8_t buf[4096] = {};
  std::int32_t n = 4096;
  ASSERT_TRUE(w.GetData(buf, 4095, n, true));
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + n), (std::vector<std::uint8_t>{0x1B, 0x1D, 0x1E, 0x05, 0x03}));
}

TEST_F(Worker, ReadAllStopsAtAFullBufferAndNeverAsksForMoreThanTheRoomLeft) {
  lib.endlessData = true;
  qv::PrinterExchange w(lib);
  ASSERT_TRUE(Run(w, 0, "1B", true, true, 4096));
  EXPECT_EQ(w.ReplyLength(), qv::PrinterExchange::kBufSize);
  int held = 0;
  for (std::size_t i = 6; i < lib.readCalls.size(); ++i) {
    EXPECT_LE(lib.readCalls[i].count, qv::PrinterExchange::kBufSize - held);
    held += lib.readCalls[i].count;
  }
}

TEST_F(Worker, FewestBytesDecidesSuccess) {
  lib.reads.push_back({{0x01, 0x02}, ETIMEDOUT});  // two bytes then silence
  qv::PrinterExchange w(lib);
  // A first read that reports an error fails, whatever it delivered.
  EXPECT_FALSE(Run(w, 0, "1B", true, false));
  lib.reads.push_back({{0x01, 0x02}, 0});
  qv::PrinterExchange w2(lib);
  EXPECT_FALSE(Run(w2, 0, "1B", true, false, 1024, 3));
}

TEST_F(Worker, EmptyCommandOnlyReads) {
  lib.reads.push_back({{0x51, 0x56}, 0});
  qv::PrinterExchange w(lib);
  EXPECT_TRUE(Run(w, 0, "", true, false));
  EXPECT_TRUE(lib.writes.empty());
  EXPECT_EQ(w.ReplyLength(), 2);
}

TEST_F(Worker, GetDataRefusesAReplyLongerThanTheDestination) {
  lib.reads.push_back({std::vector<std::uint8_t>(1025, 0x1B), 0});
  qv::PrinterExchange w(lib);
  ASSERT_TRUE(Run(w, 0, "1B", true, false, 2048));
  std::vector<std::uint8_t> dst(1024, 0xAA);
  std::int32_t n = 1024;
  EXPECT_FALSE(w.GetData(dst.data(), 1023, n, false));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dst[0], 0xAA);
  std::vector<std::uint8_t> big(1025);
  n = 1025;
  EXPECT_TRUE(w.GetData(big.data(), 1024, n, false));
  EXPECT_EQ(n, 1025);
}

TEST_F(Worker, GetDataFromTheFirstHead) {
  lib.reads.push_back({{0x00, 0x00, 0x1B, 0x1D, 0x1E, 0x05}, 0});
  qv::PrinterExchange w(lib);
  ASSERT_TRUE(Run(w, 0, "1B", true, false));
  std::uint8_t dst[16] = {};
  std::int32_t n = 16;
  ASSERT_TRUE(w.GetData(dst, 15, n, true));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(dst[0], 0x1B);
  EXPECT_EQ(dst[3], 0x05);

  lib.reads.push_back({{0x00, 0x01}, 0});
  qv::PrinterExchange w2(lib);
  ASSERT_TRUE(Run(w2, 0, "1B", true, false));
  n = 16;
  EXPECT_FALSE(w2.GetData(dst, 15, n, true));
  EXPECT_EQ(n, 16);  // left as the caller set it
}

}  // namespace

// The end notification the windows' wait sleeps on: called exactly once,
// at once when the worker has already ended, never once withdrawn.
TEST_F(Worker, EndNotificationComesOnceAndCanBeWithdrawn) {
  struct Case {
    const char* name;
    bool registerBeforeStart;
    bool withdrawBeforeStart;
    int expectedCalls;
  };
  const Case cases[] = {
      {"registered before the start", true, false, 1},
      {"withdrawn again before the start", true, true, 0},
      {"registered after the end", false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::PrinterExchange w(lib);
    std::atomic<int> calls{0};
    std::thread::id caller;
    const auto wake = [&] {
      ++calls;
      caller = std::this_thread::get_id();
    };
    w.SetParameters(0, "1B 1D 1E", false, 100, 0, false, 0, 0);
    if (c.registerBeforeStart) w.NotifyWhenFinished(wake);
    if (c.withdrawBeforeStart) w.NotifyWhenFinished(nullptr);
    w.Start();
    ASSERT_TRUE(w.WaitFor(std::chrono::seconds(10)));
    if (!c.registerBeforeStart) {
      w.NotifyWhenFinished(wake);
      EXPECT_EQ(caller, std::this_thread::get_id());
    }
    EXPECT_EQ(calls.load(), c.expectedCalls);
  }
}
