// The clock of the start-up drivers (ui_start_driver, qt_start_driver): time
// since the program was started, and its peak memory so far.
//
// The start is the moment the launching script passes in QV_BENCH_T0_US
// (microseconds since the epoch, taken by bash from $EPOCHREALTIME right
// before it forks and execs the driver; bench/ui_start.sh does this). Without
// it, the kernel's start time of the process is used (/proc/self/stat), which
// only has a resolution of one clock tick (10 ms).
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace qv::bench {

inline double ClockSeconds(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The process's start time in seconds of the kernel's boot-time clock: field
// 22 of /proc/self/stat, in clock ticks. Negative when it cannot be read.
inline double KernelStartSeconds() {
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) may hold blanks and parentheses: fields are
  // counted from its closing parenthesis, which is field 2's end.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int k = 3; k <= 22; ++k) {
    if (!(fields >> field)) return -1;
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return ticks > 0 ? std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks) : -1;
}

// Measures from the program's start. Create it first thing in main().
class StartClock {
 public:
  StartClock() {
    const char* t0 = std::getenv("QV_BENCH_T0_US");
    if (t0 && *t0) {
      m_clock = CLOCK_REALTIME;
      m_start = std::strtod(t0, nullptr) * 1e-6;
      m_source = "script";
    } else {
      m_clock = CLOCK_BOOTTIME;
      m_start = KernelStartSeconds();
      m_source = "kernel";
    }
  }
  // Milliseconds since the start.
  double Ms() const { return (ClockSeconds(m_clock) - m_start) * 1e3; }
  const char* Source() const { return m_source; }

 private:
  clockid_t m_clock;
  double m_start;
  const char* m_source;
};

// Peak resident memory of the process so far, in KiB.
inline long PeakRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// With QV_BENCH_SMAPS=FILE: /proc/self/smaps copied into FILE, to see what
// the memory is at that moment.
inline void CopySmapsIfAsked() {
  const char* copy = std::getenv("QV_BENCH_SMAPS");
  if (copy && *copy) std::ofstream(copy) << std::ifstream("/proc/self/smaps").rdbuf();  // (its size reads 0)
}

}  // namespace qv::bench
