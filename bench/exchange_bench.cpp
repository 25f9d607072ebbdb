// Exchanges with a printer against qvprinter-sim on its socket, reached as a
// virtual USB printer through libvxr_rw.so, beside the fixed pauses that an
// exchange makes by design:
//   single-item read: SleepBeforeRead (30 ms by default) before the read;
//   page read: the drain (five 10 ms reads, one 20 ms read, 20 ms pause),
//     SleepBeforeRead, and 100 ms of silence that ends a read-all reply.
// The printer's own reply time is measured with a bare socket exchange.
// Each result shows "over_ms": the time above pauses plus reply time.
// BM_ReturnAfterWorkerEnd measures how soon a wait returns once its worker
// has finished.
//
//   build/bin/exchange_bench
#include "ExchangeWait.h"
#include "GlobalStrings.h"
#include "SharedState.h"
#include "TRWPrinter.h"
#include "TSchemeOptions2.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct TBench {
  std::string dir, socket;
  pid_t sim = -1;
  qv::TSchemeOptions2 model;
  double replyMs = 0;  // the printer's own time for a single read

  TBench() {
    char tmpl[] = "/tmp/qv-exchange-bench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    socket = dir + "/printer.sock";
    std::ofstream(dir + "/virtual.ini") << "[Bench]\nSocket=" << socket
                                        << "\nDeviceID=MFG:Quorvant;MDL:QA-210;SN:BENCH1;\n";
    ::setenv("VXR_RW_VIRTUAL", (dir + "/virtual.ini").c_str(), 1);
    ::setenv("QV_USB_PORTS_FILE", (dir + "/usb-ports.ini").c_str(), 1);
    int out[2];
    if (::pipe(out) != 0) std::abort();
    sim = ::fork();
    if (sim == 0) {
      ::dup2(out[1], 1);
      ::execl(QV_SIM_PATH, QV_SIM_PATH, "--socket", socket.c_str(), "--menu", QV_SAMPLE_MENU,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char ready[16] = {};
    if (::read(out[0], ready, sizeof ready - 1) <= 0) std::abort();
    ::close(out[0]);
    qv::LoadGlobalStrings("RESSTRING");
    model.LoadAllFromFile(QV_SAMPLE_MENU);
    qv::g_SchemeOptions = &model;
    qv::g_strPrinterIni = dir + "/QA-210.ini";
    replyMs = BareSingleRead();
  }
  ~TBench() {
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    std::filesystem::remove_all(dir);
  }

  // One read request straight over the socket: connect, write, read the
  // whole reply (it ends with 1B 1D 1F), close.
  double BareSingleRead() {
    const unsigned char req[] = {0x1B, 0x1D, 0x1E, 0x05, 0x03, 0x01, 0x21, 0x1B, 0x1D, 0x1F};
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
      auto t0 = Clock::now();
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
      if (::write(fd, req, sizeof req) != static_cast<ssize_t>(sizeof req)) std::abort();
      unsigned char buf[256];
      std::size_t got = 0;
      while (got < 3 || !(buf[got - 3] == 0x1B && buf[got - 2] == 0x1D && buf[got - 1] == 0x1F)) {
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
  }
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

void Report(benchmark::State& state, double totalMs, double pausesMs) {
  double perIteration = totalMs / static_cast<double>(state.iterations());
  state.counters["pauses_ms"] = pausesMs;
  state.counters["reply_ms"] = Bench().replyMs;
  state.counters["over_ms"] = perIteration - pausesMs - Bench().replyMs;
}

void BM_SingleItemRead(benchmark::State& state) {
  TBench& b = Bench();
  qv::g_iPage = 100;
  qv::g_iCurrentItem = 0;
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::int32_t v = 0;
    if (!b.model.GetItemValueFromUSBPrinter(0, v)) state.SkipWithError("read failed");
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  Report(state, total, b.model.GlobalInfos().SleepBeforeRead);
}
BENCHMARK(BM_SingleItemRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PageRead(benchmark::State& state) {
  TBench& b = Bench();
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!b.model.GetPrinterValues_ForPage(0, 100)) state.SkipWithError("read failed");
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  state.counters["items"] = b.model.GetItemLength(100);
  // Drain: 5 x 10 ms + 20 ms reads that find nothing, then 20 ms; the pause
  // before reading; 100 ms of silence after the reply.
  Report(state, total, 5 * 10 + 20 + 20 + b.model.GlobalInfos().SleepBeforeRead + 100);
}
BENCHMARK(BM_PageRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A worker that finds no printer ends at once: the time from its start to
// the wait's return is thread start, work and the wake-up together.
void BM_ReturnAfterWorkerEnd(benchmark::State& state) {
  for (auto _ : state) {
    qv::TRWPrinter worker;
    worker.SetParameters(-1, "1B", true, 100, 0, false, 0, 16);
    worker.Start();
    qv::WaitForWorker(worker);
  }
}
BENCHMARK(BM_ReturnAfterWorkerEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
