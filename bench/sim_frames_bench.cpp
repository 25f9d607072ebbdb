// How fast qvprinter-sim frames what a connection sends, and how long one
// client waits while another floods it.
//
//   BM_Frames/<pattern>/<bytes>/<chunk>: SimPrinter::Receive of <bytes> of a
//     pattern handed over in pieces of <chunk> bytes, then the connection's
//     end; in process, no sockets. Patterns:
//       heads     bare frame starts 1B 1D 1E, no tail anywhere
//       reads     value-read heads 1B 1D 1E 05 03, no tail anywhere
//       noise     frame starts and other bytes, a tail every 2000 bytes
//       requests  complete value reads of one item (the normal case)
//   BM_ProbeWhileFlooding/<bytes>: the real simulator on its socket; one
//     client writes <bytes> of frame heads, and once the simulator has taken
//     the first of them a second client asks for a value. The time is the
//     second client's exchange (connect, request, reply) and nothing else:
//     the simulator is started and stopped outside it.
//
//   build/bin/sim_frames_bench
#include "SimMenu.h"
#include "SimPrinter.h"

#include <benchmark/benchmark.h>

#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

using qvsim::Bytes;

qvsim::SimMenu LoadMenu() {
  qvsim::SimMenu menu;
  std::string error;
  if (!menu.Load(QV_SAMPLE_MENU, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return menu;
}

Bytes Pattern(int kind, std::size_t size) {
  static const Bytes kUnits[] = {
      Bytes("\x1B\x1D\x1E", 3),
      Bytes("\x1B\x1D\x1E\x05\x03", 5),
      Bytes("\x1B\x1D\x1E\x09\x00\x41\x42\x1B\x1D\x1E\x07", 11),
      Bytes("\x1B\x1D\x1E\x05\x03\x01\x21\x1B\x1D\x1F", 10),
  };
  Bytes out;
  out.reserve(size + 16);
  while (out.size() < size) {
    out += kUnits[kind];
    if (kind == 2 && out.size() % 2000 < kUnits[kind].size()) out += "\x1B\x1D\x1F";
  }
  out.resize(size);
  return out;
}

void BM_Frames(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::size_t size = static_cast<std::size_t>(state.range(1));
  const std::size_t chunk = static_cast<std::size_t>(state.range(2));
  qvsim::SimPrinter printer(LoadMenu(), qvsim::SimAnswers{});
  const Bytes input = Pattern(kind, size);
  std::size_t replies = 0;
  for (auto _ : state) {
    qvsim::SimSession session;
    for (std::size_t at = 0; at < input.size(); at += chunk)
      replies += printer.Receive(session, std::string_view(input).substr(at, chunk)).size();
    printer.End(session);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["replies"] = static_cast<double>(replies) / static_cast<double>(state.iterations());
}

// The four patterns at 4, 16 and 64 KiB in one piece, and 16 KiB in pieces.
void FrameArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pattern", "bytes", "chunk"});
  for (int kind = 0; kind < 4; ++kind) {
    for (int size : {4096, 16384, 65536}) b->Args({kind, size, size});
    b->Args({kind, 16384, 512});
  }
}
BENCHMARK(BM_Frames)->Apply(FrameArgs)->Unit(benchmark::kMicrosecond);

// ---- over the socket --------------------------------------------------------

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Sim {
  std::string dir, socket;
  pid_t pid = -1;
  Sim() {
    char tmpl[] = "/tmp/qv-sim-frames-bench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    socket = dir + "/printer.sock";
    int out[2];
    if (::pipe(out) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::execl(QV_SIM_PATH, QV_SIM_PATH, "--socket", socket.c_str(), "--menu", QV_SAMPLE_MENU,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char ready[16] = {};
    if (::read(out[0], ready, sizeof ready - 1) <= 0) std::abort();
    ::close(out[0]);
  }
  ~Sim() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
};

void BM_ProbeWhileFlooding(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes flood = Pattern(0, size);
  const Bytes request("\x1B\x1D\x1E\x05\x03\x01\x21\x1B\x1D\x1F", 10);
  std::optional<Sim> sim;
  for (auto _ : state) {
    state.PauseTiming();
    sim.emplace();  // a new one each time: nothing left over from the last flood
    int flooder = Connect(sim->socket);
    if (flooder < 0) std::abort();
    // The flood goes in while the probe runs; it ends when all is written
    // or the simulator has closed the connection.
    std::atomic<std::size_t> sent{0};
    std::thread writer([&] {
      std::size_t at = 0;
      while (at < flood.size()) {
        ssize_t n = ::send(flooder, flood.data() + at, flood.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
        sent = at;
      }
      ::shutdown(flooder, SHUT_WR);
    });
    // The probe starts once the simulator is at work on the flood: it has
    // taken bytes of it (what was sent is more than what still waits in the
    // socket for it to read).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      int queued = 0;
      if (::ioctl(flooder, SIOCOUTQ, &queued) != 0) std::abort();
      if (sent > static_cast<std::size_t>(queued)) break;
      if (std::chrono::steady_clock::now() > giveUp) {
        state.SkipWithError("the simulator took none of the flood");
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.ResumeTiming();

    int probe = Connect(sim->socket);
    if (probe < 0 || ::send(probe, request.data(), request.size(), MSG_NOSIGNAL) != 10) std::abort();
    Bytes reply;
    while (reply.size() < 12) {
      char buf[64];
      ssize_t n = ::recv(probe, buf, sizeof buf, 0);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }

    state.PauseTiming();
    if (reply.size() != 12) state.SkipWithError("no reply to the probe");
    ::close(probe);
    // Read what the flood gets (nothing) until the simulator ends it.
    pollfd p{flooder, POLLIN, 0};
    while (::poll(&p, 1, 60000) > 0) {
      char buf[4096];
      if (::recv(flooder, buf, sizeof buf, 0) <= 0) break;
    }
    writer.join();
    ::close(flooder);
    sim.reset();  // its shutdown is not what is timed
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProbeWhileFlooding)
    ->ArgName("bytes")
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
