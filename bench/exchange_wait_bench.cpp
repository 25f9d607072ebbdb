// How the windows wait for a printer exchange, against qvprinter-sim (a
// virtual USB printer through libvxr_rw.so) that answers each read 300 ms
// late, through a printer session with the windows' front end:
//   max_gap_ms      the longest time the event loop went without turning
//                   from the start of the exchange to its return (a
//                   zero-interval timer records every turn; the time from
//                   the last turn to the return counts too); windows repaint
//                   and timers fire within this;
//   return_ms       from the worker's end (the moment its thread finished
//                   its work, as the worker records it) to the wait's return.
// Aims: max_gap_ms under 20, return_ms under 1.
//
//   QT_QPA_PLATFORM=offscreen build/bin/exchange_wait_bench
#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "Spooler.h"
#include "PrinterExchange.h"
#include "MenuModel.h"
#include "UiSupport.h"

#include <benchmark/benchmark.h>

#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The windows' wait, with the moment the worker ended (as it records it)
// and the moment the wait returned.
class TimedFrontEnd final : public qv::ui::QtFrontEnd {
 public:
  void WaitForExchange(qv::PrinterExchange& worker) override {
    QtFrontEnd::WaitForExchange(worker);
    Returned = Clock::now();
    // The wait returns only once the worker has finished, which it records.
    WorkerEnd = worker.FinishedAt();
  }
  Clock::time_point WorkerEnd{};
  Clock::time_point Returned{};
};

// The queue of the benchmark, on the simulator's USB printer, as CUPS would
// give it; jobs are not taken.
class BenchSpooler final : public qv::ISpooler {
 public:
  std::optional<qv::SpoolerPrinterInfo> GetPrinterInfo(const std::string& name) override {
    if (name != "QA-210") return std::nullopt;
    return qv::SpoolerPrinterInfo{"Quorvant QA-210", "usb://Quorvant/QA-210?serial=BENCH2", true};
  }
  bool SubmitRawJob(const std::string&, std::string_view, const std::string&) override { return false; }
};

struct Sim {
  std::string dir, socket;
  pid_t pid = -1;
  TimedFrontEnd frontEnd;
  BenchSpooler spooler;
  qv::PrinterSession session{"QA-210", frontEnd, {qv::GetPortLibrary(), spooler}};

  Sim() {
    char tmpl[] = "/tmp/qv-wait-bench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    socket = dir + "/printer.sock";
    std::ofstream(dir + "/virtual.ini") << "[Bench]\nSocket=" << socket
                                        << "\nDeviceID=MFG:Quorvant;MDL:QA-210;SN:BENCH2;\n";
    ::setenv("VXR_RW_VIRTUAL", (dir + "/virtual.ini").c_str(), 1);
    ::setenv("QV_USB_PORTS_FILE", (dir + "/usb-ports.ini").c_str(), 1);
    int out[2];
    if (::pipe(out) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::execl(QV_SIM_PATH, QV_SIM_PATH, "--socket", socket.c_str(), "--menu", QV_SAMPLE_MENU, "--fault",
              "late-answer", "--late-ms", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char ready[16] = {};
    if (::read(out[0], ready, sizeof ready - 1) <= 0) std::abort();
    ::close(out[0]);
    session.SetFiles(dir + "/QA-210", QV_SAMPLE_MENU);
    session.Model().LoadAllFromFile(QV_SAMPLE_MENU);
    // The session finds its printer's USB link as the program does.
    if (session.FindRoute() || session.RouteKey() != "usb") std::abort();
  }
  ~Sim() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ItemReadWithEvents(benchmark::State& state) {
  static Sim sim;
  double worstGap = 0;
  double worstReturn = 0;
  double sumReturn = 0;
  for (auto _ : state) {
    Clock::time_point last = Clock::now();
    double gap = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      gap = std::max(gap, Ms(now - last));
      last = now;
    });
    turn.start();
    if (!sim.session.ReadItem(qv::kPageBase, 0)) state.SkipWithError("read failed");
    turn.stop();
    // The stretch after the last turn, up to the wait's return.
    gap = std::max(gap, Ms(sim.frontEnd.Returned - last));
    worstGap = std::max(worstGap, gap);
    const double back = Ms(sim.frontEnd.Returned - sim.frontEnd.WorkerEnd);
    worstReturn = std::max(worstReturn, back);
    sumReturn += back;
  }
  state.counters["max_gap_ms"] = worstGap;
  state.counters["return_ms_max"] = worstReturn;
  state.counters["return_ms_mean"] = sumReturn / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ItemReadWithEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  qv::ui::Application app(argc, argv);
  qv::LoadGlobalStrings("RESSTRING");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
