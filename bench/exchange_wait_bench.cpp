// How the windows wait for a printer exchange, against qvprinter-sim (a
// virtual USB printer through libvxr_rw.so) that answers each read 300 ms
// late: an item read runs as a window's job (SessionJob) on its worker
// thread while the user-interface thread stays in its own event loop:
//   max_gap_ms      the longest time the event loop went without turning
//                   from the job's start to its end (a zero-interval timer
//                   records every turn; the time from the last turn to the
//                   end counts too); windows repaint and timers fire within
//                   this;
//   return_ms       from the end of the job's work on its worker thread to
//                   the job's `result` signal on the user-interface thread.
// Aims: max_gap_ms at most 20, return_ms under 1.
//
//   QT_QPA_PLATFORM=offscreen build/bin/exchange_wait_bench
#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "PrinterExchange.h"
#include "MenuModel.h"
#include "PortLibrary.h"
#include "PortNames.h"
#include "SessionJob.h"
#include "Spooler.h"
#include "UiSupport.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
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

constexpr const char* kDeviceId = "MFG:Quorvant;MDL:QA-210;SN:BENCH2;";


// One queue "Bench" on the virtual USB printer.
class BenchSpooler final : public qv::ISpooler {
 public:
  std::optional<qv::SpoolerPrinterInfo> GetPrinterInfo(const std::string& name) override {
    if (name != "Bench") return std::nullopt;
    return qv::SpoolerPrinterInfo{"Quorvant QA-210", qv::MakeUsbDeviceUri(kDeviceId, "BENCH2"), true};
  }
  bool SubmitRawJob(const std::string&, std::string_view, const std::string&) override { return false; }
};

struct Sim {
  std::string dir, socket;
  pid_t pid = -1;
  qv::ui::QtFrontEnd frontEnd;
  BenchSpooler spooler;
  qv::PrinterSession session{"Bench", frontEnd, qv::PrinterServices{qv::GetPortLibrary(), spooler}};

  Sim() {
    char tmpl[] = "/tmp/qv-wait-bench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    socket = dir + "/printer.sock";
    std::ofstream(dir + "/virtual.ini") << "[Bench]\nSocket=" << socket
                                        << "\nDeviceID=" << kDeviceId << "\n";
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
    if (session.FindRoute() || !session.CanRead()) std::abort();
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
    // The read as a window starts it: a job, and the event loop until it
    // reports its end.
    QEventLoop loop;
    Clock::time_point ended{};
    Clock::time_point workEnd{};
    bool read = false;
    auto* job = new qv::ui::SessionJob(
        nullptr, sim.frontEnd,
        [&] {
          const bool value = sim.session.ReadItem(qv::kPageBase, 0).has_value();
          workEnd = Clock::now();
          return value;
        },
        {.waitingWindow = false, .lingerOnSuccess = false});
    QObject::connect(job, &qv::ui::SessionJob::result, [&](qv::ui::SessionJob* done) {
      ended = Clock::now();
      read = done->Succeeded();
      loop.quit();
    });
    job->start();
    loop.exec();
    turn.stop();
    if (!read) state.SkipWithError("read failed");
    // The stretch after the last turn, up to the job's end.
    gap = std::max(gap, Ms(ended - last));
    worstGap = std::max(worstGap, gap);
    const double back = Ms(ended - workEnd);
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
