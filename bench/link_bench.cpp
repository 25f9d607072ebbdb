// A page read over each link that can read back, against one qvprinter-sim
// that serves them all at once (its values are the same whichever link
// asks): the USB link (the simulator's socket reached as a virtual USB
// printer through libvxr_rw.so), its serial line (a pseudo-terminal at
// 115200 baud, 8N1, DTR/DSR) and its loopback TCP port. Each session finds
// its link from its queue's device URI as the program does.
//
// Every link makes the same prescribed pauses for a page read (the drain,
// SleepBeforeRead, 100 ms of silence after the reply); a serial line adds
// the bytes' time on the line (10 bits a byte at 8N1). The aim: the serial
// and the network page read within 5 ms of the pauses plus the line time,
// measured against the USB link in the same run (which carries the pauses
// and this machine's own cost of an exchange):
//   pauses_ms    the prescribed pauses;
//   line_ms      the request's and the reply's bytes at the line's speed
//                (0 on USB and TCP);
//   over_ms      the time above pauses_ms + line_ms;
//   usb_ratio    the time against the USB link's;
//   over_usb_ms  the time above the USB link's + line_ms (the aim: <= 5).
// A pseudo-terminal carries the bytes at once, whatever speed is set, so on
// it line_ms is the allowance of a real line and not spent.
//
//   build/bin/link_bench
#include "FrontEnd.h"
#include "GlobalStrings.h"
#include "Link.h"
#include "MenuModel.h"
#include "PortLibrary.h"
#include "PrinterSession.h"
#include "Spooler.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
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

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "link_bench: %s\n", why.c_str());
  std::exit(1);
}

// A loopback TCP port free right now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Fail("no free TCP port");
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The benchmark's queues as CUPS would give them; jobs are not taken.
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

enum Kind { kUsb, kSerial, kNetwork, kKinds };
const char* const kQueues[kKinds] = {"LINK-USB", "LINK-SERIAL", "LINK-NET"};

struct BenchSetup {
  std::string dir, socket, line;
  int tcpPort = 0;
  pid_t sim = -1;
  qv::ConsoleFrontEnd console;
  BenchSpooler spooler;
  std::unique_ptr<qv::PrinterSession> sessions[kKinds];
  double usbMs = 0;  // the USB link's page read, once measured

  BenchSetup() {
    char tmpl[] = "/tmp/qv-link-bench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    socket = dir + "/printer.sock";
    tcpPort = FreePort();
    std::ofstream(dir + "/virtual.ini") << "[Bench]\nSocket=" << socket
                                        << "\nDeviceID=MFG:Quorvant;MDL:QA-210;SN:LINKBENCH;\n";
    ::setenv("VXR_RW_VIRTUAL", (dir + "/virtual.ini").c_str(), 1);
    ::setenv("QV_USB_PORTS_FILE", (dir + "/usb-ports.ini").c_str(), 1);
    qv::LoadGlobalStrings("RESSTRING");
    StartSimulator();
    spooler.uris[kQueues[kUsb]] = "usb://Quorvant/QA-210?serial=LINKBENCH";
    spooler.uris[kQueues[kSerial]] =
        "serial:" + line + "?baud=" + std::to_string(kBaud) + "+bits=8+parity=none+flow=dtrdsr";
    spooler.uris[kQueues[kNetwork]] = "socket://127.0.0.1:" + std::to_string(tcpPort);
    const char* const keys[kKinds] = {"usb", "serial", "network"};
    for (int k = 0; k < kKinds; ++k) {
      auto& s = sessions[k];
      s = std::make_unique<qv::PrinterSession>(kQueues[k], console, qv::PrinterServices{qv::GetPortLibrary(), spooler});
      s->SetFiles(dir + "/" + kQueues[k], QV_SAMPLE_MENU);
      qv::MenuModel model;
      model.LoadAllFromFile(QV_SAMPLE_MENU);
      s->Model() = std::move(model);
      if (const auto why = s->FindRoute()) Fail(std::string(kQueues[k]) + ": " + *why);
      if (s->RouteKey() != keys[k]) Fail(std::string(kQueues[k]) + ": on the link " + s->RouteKey());
    }
  }
  ~BenchSetup() {
    for (auto& s : sessions) s.reset();
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    std::filesystem::remove_all(dir);
  }

  // The simulator on its socket, its TCP port and its serial line at
  // kBaud; the line's path comes on a line of its own before "ready".
  void StartSimulator() {
    int out[2];
    if (::pipe(out) != 0) Fail("no pipe");
    sim = ::fork();
    if (sim == 0) {
      ::dup2(out[1], 1);
      const std::string port = std::to_string(tcpPort), baud = std::to_string(kBaud);
      ::execl(QV_SIM_PATH, QV_SIM_PATH, "--socket", socket.c_str(), "--tcp", port.c_str(), "--serial", "--baud",
              baud.c_str(), "--menu", QV_SAMPLE_MENU, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char c;
    while (text.find("ready\n") == std::string::npos && ::read(out[0], &c, 1) == 1) text += c;
    ::close(out[0]);
    if (text.find("ready\n") == std::string::npos) Fail("the simulator did not start");
    line = text.substr(0, text.find('\n'));
    if (line.rfind("/dev/", 0) != 0) Fail("the simulator named no serial line: " + text);
  }

  // The bytes of the base page's read and of its reply.
  std::size_t PageBytes() const {
    const qv::MenuModel& model = sessions[kUsb]->Model();
    const qv::MenuHeader& globals = model.GlobalInfos();
    std::size_t request = qv::HexStrToBytes(globals.InstructionGetValueClass).size() + 1 +
                          qv::HexStrToBytes(globals.InstructionTail).size();
    std::size_t reply = request;  // the same head, count and tail
    for (std::int32_t i = 0; i < model.GetItemLength(qv::kPageBase); ++i) {
      qv::MenuItem item;
      model.GetItem(qv::kPageBase, i, item);
      const std::size_t code = qv::HexStrToBytes(item.GetInstruction).size();
      request += code;
      reply += code + 1 + item.nParameterByte;
    }
    return request + reply;
  }
};

BenchSetup& Bench() {
  static BenchSetup bench;
  return bench;
}

void BM_LinkPageRead(benchmark::State& state, Kind kind) {
  BenchSetup& b = Bench();
  qv::PrinterSession& session = *b.sessions[kind];
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!session.ReadPage(qv::kPageBase))
      state.SkipWithError((std::string("read failed: ") + qv::LinkFaultKey(session.LastFault())).c_str());
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  const double ms = total / static_cast<double>(state.iterations());
  const double pauses = qv::kDrainReads * qv::kDrainReadMs + qv::kDrainLastReadMs + qv::kDrainPauseMs +
                        session.Model().GlobalInfos().SleepBeforeRead + qv::kLingerSilenceMs;
  const double lineMs = kind == kSerial ? static_cast<double>(b.PageBytes()) * 10 * 1000 / kBaud : 0;
  state.counters["pauses_ms"] = pauses;
  state.counters["line_ms"] = lineMs;
  state.counters["over_ms"] = ms - pauses - lineMs;
  if (kind == kUsb) {
    b.usbMs = ms;
    return;
  }
  if (b.usbMs <= 0) return;  // the USB link was not measured in this run
  state.counters["usb_ratio"] = ms / b.usbMs;
  state.counters["over_usb_ms"] = ms - b.usbMs - lineMs;
}
// In this order: the USB link's time is the yardstick of the others.
BENCHMARK_CAPTURE(BM_LinkPageRead, usb, kUsb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(BM_LinkPageRead, serial_115200, kSerial)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_LinkPageRead, network, kNetwork)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
