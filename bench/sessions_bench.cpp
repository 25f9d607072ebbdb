// Two printer sessions at once against one: each session reads the base
// page of its own qvprinter-sim (a virtual USB printer through
// libvxr_rw.so), alone and then both in parallel threads. Nearly all of a
// page read is the pauses the exchange makes by design, so two printers in
// parallel should take about as long as one; "ratio" is the parallel wall
// time over the single one, measured in the same run (aim: at most 1.3).
//
//   build/bin/sessions_bench
#include "FrontEnd.h"
#include "GlobalStrings.h"
#include "PrinterSession.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPrinters = 2;

struct Bench {
  std::string dir;
  std::array<pid_t, kPrinters> sims{};
  qv::ConsoleFrontEnd console;
  std::array<std::unique_ptr<qv::PrinterSession>, kPrinters> sessions;

  Bench() {
    char tmpl[] = "/tmp/qv-sessions-bench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::ofstream ini(dir + "/virtual.ini");
    for (int k = 0; k < kPrinters; ++k) {
      const std::string socket = dir + "/printer" + std::to_string(k) + ".sock";
      ini << "[Bench" << k << "]\nSocket=" << socket << "\nDeviceID=MFG:Quorvant;MDL:QA-210;SN:BENCH" << k
          << ";\n";
      sims[k] = StartSimulator(socket);
    }
    ini.close();
    ::setenv("VXR_RW_VIRTUAL", (dir + "/virtual.ini").c_str(), 1);
    ::setenv("QV_USB_PORTS_FILE", (dir + "/usb-ports.ini").c_str(), 1);
    qv::LoadGlobalStrings("RESSTRING");
    for (int k = 0; k < kPrinters; ++k) {
      sessions[k] = std::make_unique<qv::PrinterSession>("Bench" + std::to_string(k), console);
      sessions[k]->SetFiles(dir + "/Bench" + std::to_string(k), QV_SAMPLE_MENU);
      sessions[k]->Model().LoadAllFromFile(QV_SAMPLE_MENU);
    }
  }
  ~Bench() {
    for (pid_t sim : sims) {
      ::kill(sim, SIGTERM);
      ::waitpid(sim, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }

  static pid_t StartSimulator(const std::string& socket) {
    int out[2];
    if (::pipe(out) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::execl(QV_SIM_PATH, QV_SIM_PATH, "--socket", socket.c_str(), "--menu", QV_SAMPLE_MENU,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char ready[16] = {};
    if (::read(out[0], ready, sizeof ready - 1) <= 0) std::abort();  // it says so when it listens
    ::close(out[0]);
    return pid;
  }

  // Printer k is USB printer k of the port library (the order of the file).
  bool ReadPage(int k) { return sessions[k]->ReadPageValues(k, qv::kPageBase); }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_OneAndTwoSessions(benchmark::State& state) {
  Bench& b = TheBench();
  double one = 0, two = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!b.ReadPage(0)) state.SkipWithError("read failed");
    one += MsSince(t0);

    t0 = Clock::now();
    bool ok[kPrinters] = {};
    std::thread other([&] { ok[1] = b.ReadPage(1); });
    ok[0] = b.ReadPage(0);
    other.join();
    two += MsSince(t0);
    if (!ok[0] || !ok[1]) state.SkipWithError("parallel read failed");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["one_ms"] = one / n;
  state.counters["two_parallel_ms"] = two / n;
  state.counters["ratio"] = two / one;
}
BENCHMARK(BM_OneAndTwoSessions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
