// Exchanges with a printer against qvprinter-sim on its socket, reached as a
// virtual USB printer through libvxr_rw.so, beside the fixed pauses that an
// exchange makes by design:
//   single-item read: SleepBeforeRead (30 ms by default) before the read;
//   page read: the drain (five 10 ms reads, one 20 ms read, 20 ms pause),
//     SleepBeforeRead, and 100 ms of silence that ends a read-all reply.
// The printer's own reply time is measured with a bare socket exchange.
// Each result shows "over_ms": the time above pauses plus reply time.
// BM_ReturnAfterWorkerEnd measures how soon a wait returns once its worker
// has finished. BM_ParallelSessions/N runs N printer sessions at once, each
// on its own thread against a simulator of its own: its time with two
// printers against one says what a second printer costs.
//
//   build/bin/exchange_bench
#include "FrontEnd.h"
#include "GlobalStrings.h"
#include "PortDiscovery.h"
#include "PrinterSession.h"
#include "SetCommand.h"
#include "Spooler.h"
#include "PrinterExchange.h"
#include "MenuModel.h"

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
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Starts qvprinter-sim on `socket` and waits for its ready line.
pid_t StartSimulator(const std::string& socket) {
  int out[2];
  if (::pipe(out) != 0) std::abort();
  const pid_t sim = ::fork();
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
  return sim;
}

constexpr int kPrinters = 2;

// The queues of the benchmark, each on the USB printer of its simulator, as
// CUPS would give them; jobs are not taken.
class BenchSpooler final : public qv::ISpooler {
 public:
  std::map<std::string, std::string> uris;  // queue -> device URI
  std::optional<qv::SpoolerPrinterInfo> GetPrinterInfo(const std::string& name) override {
    const auto it = uris.find(name);
    if (it == uris.end()) return std::nullopt;
    return qv::SpoolerPrinterInfo{"Quorvant QA-210", it->second, true};
  }
  bool SubmitRawJob(const std::string&, std::string_view, const std::string&) override { return false; }
};

// One printer: its simulator and its session, on the printer's USB link.
struct Printer {
  std::string socket;
  pid_t sim = -1;
  std::unique_ptr<qv::PrinterSession> session;
};

struct BenchSetup {
  std::string dir;
  qv::ConsoleFrontEnd console;  // stateless: serves every session
  BenchSpooler spooler;
  Printer printers[kPrinters];
  double replyMs = 0;  // the printer's own time for a single read

  BenchSetup() {
    char tmpl[] = "/tmp/qv-exchange-bench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::ofstream ini(dir + "/virtual.ini");
    for (int i = 0; i < kPrinters; ++i) {
      printers[i].socket = dir + "/printer" + std::to_string(i) + ".sock";
      ini << "[Bench" << i << "]\nSocket=" << printers[i].socket
          << "\nDeviceID=MFG:Quorvant;MDL:QA-210;SN:BENCH" << i << ";\n";
    }
    ini.close();
    ::setenv("VXR_RW_VIRTUAL", (dir + "/virtual.ini").c_str(), 1);
    ::setenv("QV_USB_PORTS_FILE", (dir + "/usb-ports.ini").c_str(), 1);
    qv::LoadGlobalStrings("RESSTRING");
    for (int i = 0; i < kPrinters; ++i) {
      Printer& p = printers[i];
      p.sim = StartSimulator(p.socket);
      const std::string queue = "QA-210-" + std::to_string(i);
      spooler.uris[queue] = "usb://Quorvant/QA-210?serial=BENCH" + std::to_string(i);
      p.session = std::make_unique<qv::PrinterSession>(queue, console,
                                                       qv::PrinterServices{qv::GetPortLibrary(), spooler});
      p.session->SetFiles(dir + "/" + queue, QV_SAMPLE_MENU);
      qv::MenuModel model;
      model.LoadAllFromFile(QV_SAMPLE_MENU);
      p.session->Model() = std::move(model);
      // The session finds its printer's USB link as the program does.
      if (const auto why = p.session->FindRoute()) {
        std::fprintf(stderr, "%s: %s\n", queue.c_str(), why->c_str());
        std::abort();
      }
      if (p.session->RouteKey() != "usb") std::abort();
    }
    replyMs = BareSingleRead();
  }
  ~BenchSetup() {
    for (Printer& p : printers) {
      ::kill(p.sim, SIGTERM);
      ::waitpid(p.sim, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
  qv::PrinterSession& Session() { return *printers[0].session; }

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
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", printers[0].socket.c_str());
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

BenchSetup& Bench() {
  static BenchSetup bench;
  return bench;
}

void Report(benchmark::State& state, double totalMs, double pausesMs) {
  double perIteration = totalMs / static_cast<double>(state.iterations());
  state.counters["pauses_ms"] = pausesMs;
  state.counters["reply_ms"] = Bench().replyMs;
  state.counters["over_ms"] = perIteration - pausesMs - Bench().replyMs;
}

void BM_SingleItemRead(benchmark::State& state) {
  BenchSetup& b = Bench();
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!b.Session().ReadItem(qv::kPageBase, 0)) state.SkipWithError("read failed");
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  Report(state, total, b.Session().Model().GlobalInfos().SleepBeforeRead);
}
BENCHMARK(BM_SingleItemRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PageRead(benchmark::State& state) {
  BenchSetup& b = Bench();
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!b.Session().ReadPage(qv::kPageBase)) state.SkipWithError("read failed");
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  state.counters["items"] = b.Session().Model().GetItemLength(qv::kPageBase);
  // Drain: 5 x 10 ms + 20 ms reads that find nothing, then 20 ms; the pause
  // before reading; 100 ms of silence after the reply.
  Report(state, total, 5 * 10 + 20 + 20 + b.Session().Model().GlobalInfos().SleepBeforeRead + 100);
}
BENCHMARK(BM_PageRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A worker that finds no printer ends at once: the time from its start to
// the wait's return is thread start, work and the wake-up together.
void BM_ReturnAfterWorkerEnd(benchmark::State& state) {
  for (auto _ : state) {
    qv::PrinterExchange worker(qv::GetPortLibrary());
    worker.SetParameters(-1, "1B", true, 100, 0, false, 0, 16);
    worker.Start();
    worker.WaitUntilFinished();
  }
}
BENCHMARK(BM_ReturnAfterWorkerEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a session does with its printer when checked and set: the base page
// read, a set command, and the value read back.
bool CheckAndSet(Printer& p, std::int32_t value) {
  qv::PrinterSession& s = *p.session;
  if (!s.ReadPage(qv::kPageBase)) return false;
  qv::MenuItem item;
  s.Model().GetItem(qv::kPageBase, 1, item);
  if (!s.Send(qv::HexStrToBytes(qv::ComposeSetItemCommand(s.Model().GlobalInfos(), item, value)))) return false;
  s.PauseBeforeRead();
  return s.ReadItem(qv::kPageBase, 1) == value;
}

// N printers checked and set at once, each by its own session on its own
// thread. The aim: two printers take at most 1.3 times as long as one.
void BM_ParallelSessions(benchmark::State& state) {
  BenchSetup& b = Bench();
  const int n = static_cast<int>(state.range(0));
  qv::MenuItem item;
  b.Session().Model().GetItem(qv::kPageBase, 1, item);
  const std::vector<std::int32_t>& values = item.Rule->RuleValue;
  std::size_t round = 0;
  for (auto _ : state) {
    const std::int32_t value = values[round++ % values.size()];
    bool ok[kPrinters] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([&b, &ok, i, value] { ok[i] = CheckAndSet(b.printers[i], value); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < n; ++i)
      if (!ok[i]) state.SkipWithError("an exchange failed");
  }
  state.counters["printers"] = n;
}
BENCHMARK(BM_ParallelSessions)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
