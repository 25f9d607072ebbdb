// The tests' one way of starting a program: a child process without a shell,
// its output collected through pipes, every wait bounded, and every end
// checked for a sanitizer's report.
//
// Under scripts/sanitizers.sh a sanitizer report ends the program that has
// it with kSanitizerExitCode, a status no program of ours uses. Whenever a
// child is found to have ended so, the running test fails with the child's
// command line and what it printed, whatever status the test expected: a
// program that failed for a sanitizer never passes for one that failed for
// its input.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS and TSAN_OPTIONS carry
// exitcode=66 (scripts/sanitizers.sh).
inline constexpr int kSanitizerExitCode = 66;

// The full path of a program: a name with "/" is used as it is; any other is
// searched in PATH and then in /usr/sbin, /sbin, /usr/bin and /bin (CUPS keeps
// its administration programs in sbin, which a plain user's PATH may lack).
// Empty when not found.
std::string FindProgram(const std::string& name);

// The exit code of a wait status: the exit status, or 128 + the signal's
// number for a program that a signal ended.
int ExitCodeOf(int waitStatus);

// Fails the running test when `exitCode` is kSanitizerExitCode, with the
// command and `output` (where the report is) in the message; true when it did.
bool FailOnSanitizerReport(const std::string& command, int exitCode, const std::string& output);

// Where a child's standard output or standard error goes.
enum class ChildOutput {
  Pipe,      // collected: Out() / Err()
  Inherit,   // this process's own
  Discard,   // /dev/null
  ToOut,     // standard error only: into the same pipe or file as standard output
  File,      // ChildOptions::outputFile (standard output only), created anew
};

struct ChildOptions {
  std::string stdinFile;  // empty: /dev/null
  ChildOutput out = ChildOutput::Pipe;
  ChildOutput err = ChildOutput::Pipe;
  std::string outputFile;
  // The child is sent SIGTERM when the thread that started it ends, so a
  // test program that dies leaves no server behind.
  bool endWithThisThread = false;
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts argv[0] (a path, or a name found with FindProgram) with the
  // arguments that follow and this process's environment. Throws
  // std::runtime_error when it cannot be found or started.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // A child still running is killed (SIGKILL) and reaped; one that ended on
  // its own is checked for a sanitizer report first.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  const std::string& Command() const { return m_command; }
  const std::string& Out() const { return m_out; }
  const std::string& Err() const { return m_err; }

  // Collects what the child writes to its pipes until `enough` holds, both
  // pipes are closed, or the deadline passes; false only at the deadline.
  bool Read(Clock::time_point deadline, const std::function<bool()>& enough = {});
  // Waits for the end, collecting the pipes meanwhile: the exit code, or
  // nullopt when the child still runs at the deadline.
  std::optional<int> Wait(Clock::time_point deadline);
  // The exit code once the child has ended (a check that does not wait).
  std::optional<int> Poll();
  void Signal(int signal);
  // SIGKILL, then reaped; the exit code (128 + 9 unless it ended before).
  int Kill();

 private:
  void Reaped(int status);
  // Reads what is there now, waiting at most `timeoutMs`; false when both
  // pipes are closed.
  bool ReadSome(int timeoutMs);

  pid_t m_pid = -1;
  std::string m_command;
  int m_outFd = -1;
  int m_errFd = -1;
  std::string m_out;
  std::string m_err;
  std::optional<int> m_exitCode;
};

}  // namespace qv::test
