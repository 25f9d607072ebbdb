/*
 * Starts a program with fork and execve, collects its output through pipes and turns its end into
 * an exit code. The constructor prepares path and arguments, forks, and learns through a separate
 * report pipe whether the child got as far as execve. ReadSome moves bytes from the pipes into
 * m_out and m_err, on behalf of Read, Wait and Reaped. Poll and Kill collect the child's status
 * and pass it to Reaped, which sets m_exitCode; from then on the pid is neither waited for nor
 * signalled.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::test {

namespace {

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string Describe(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& a : argv) {
    if (!text.empty()) text += ' ';
    text += a;
  }
  return text;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child: tells the parent why it could not run the program.
[[noreturn]] void FailInChild(int reportFd) {
  // Taken first, before another call can change it.
  const int error = errno;
  (void)!write(reportFd, &error, sizeof error);
  // Not exit(), which would run the parent's exit handlers and flush its buffered output a second
  // time from this copy.
  _exit(127);
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(const char* path, char* const* argv, const ChildOptions& o, const char* stdinPath,
                            const char* outputFile, int outFd, int errFd, int reportFd, pid_t parent) {
  const auto fail = [reportFd] { FailInChild(reportFd); };
  if (o.endWithThisThread) {
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail();
    // Checked after prctl: a parent that ended before that call would never trigger the signal.
    if (getppid() != parent) _exit(127);  // the starter ended already
  }
  const int in = open(stdinPath, O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0) fail();
  int out = -1;
  switch (o.out) {
    case ChildOutput::Pipe: out = outFd; break;
    case ChildOutput::Discard: out = open("/dev/null", O_WRONLY); break;
    case ChildOutput::File: out = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
    default: break;
  }
  if (o.out != ChildOutput::Inherit && (out < 0 || dup2(out, 1) < 0)) fail();
  int err = -1;
  switch (o.err) {
    case ChildOutput::Pipe: err = errFd; break;
    case ChildOutput::Discard: err = open("/dev/null", O_WRONLY); break;
    // Descriptor 1 already points to its final target here, which is why standard output is set up
    // first.
    case ChildOutput::ToOut: err = 1; break;
    default: break;
  }
  if (o.err != ChildOutput::Inherit && (err < 0 || dup2(err, 2) < 0)) fail();
  // Returns only when it fails, so the next line needs no condition.
  execve(path, argv, environ);
  FailInChild(reportFd);
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
  std::string dirs;
  if (const char* path = std::getenv("PATH")) dirs = path;
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t start = 0;
  // An empty entry is skipped, not read as the current directory: "/a::/b" tries /a and /b. At the
  // last entry end is the size of the string, so start goes one past it and the loop ends.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && IsExecutable(dir + "/" + name)) return dir + "/" + name;
    start = end + 1;
  }
  return {};
}

int ExitCodeOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // SIGTERM gives 143 and SIGKILL 137; a program that exits with 137 by itself looks the same.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

bool FailOnSanitizerReport(const std::string& command, int exitCode, const std::string& output) {
  if (exitCode != kSanitizerExitCode) return false;
  // Records a failure without throwing or leaving the caller, so it can also be reached from the
  // destructor.
  ADD_FAILURE() << command << "\nended with exit status " << kSanitizerExitCode
                << ", a sanitizer's report (scripts/sanitizers.sh); what it printed:\n"
                << output;
  return true;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : m_command(Describe(argv)) {
  if (argv.empty()) throw std::runtime_error("ChildProcess: no program given");
  // ToOut makes sense only for standard error, File only for standard output and only with a file
  // name.
  if (options.out == ChildOutput::ToOut || (options.err == ChildOutput::File) ||
      (options.out == ChildOutput::File && options.outputFile.empty()))
    throw std::runtime_error("ChildProcess: unusable output options for " + m_command);
  const std::string path = FindProgram(argv[0]);
  if (path.empty()) throw std::runtime_error("program not found: " + argv[0]);

  // Everything the child needs is made before fork.
  std::vector<char*> args;
  // execve wants pointers to non-const but does not write through them. They point into argv,
  // which stays alive past the fork.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string stdinPath = options.stdinFile.empty() ? "/dev/null" : options.stdinFile;
  int out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* pair : {out, err, report}) {
      CloseFd(pair[0]);
      CloseFd(pair[1]);
    }
  };
  // Close-on-exec keeps these descriptors out of the started program; the copies that dup2 makes
  // on 1 and 2 do not have the flag and stay open. A pipe not made remains at -1, which closeAll
  // skips.
  if ((options.out == ChildOutput::Pipe && pipe2(out, O_CLOEXEC) != 0) ||
      (options.err == ChildOutput::Pipe && pipe2(err, O_CLOEXEC) != 0) || pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    closeAll();
    throw std::runtime_error("pipe: " + std::string(std::strerror(error)));
  }
  // Asked before the fork, so the child can compare it with its own getppid().
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0)
    ExecChild(path.c_str(), args.data(), options, stdinPath.c_str(), options.outputFile.c_str(), out[1], err[1],
              report[1], parent);
  // The parent must give up its write ends, or reading would never see the end of a pipe and the
  // read of the report below would block for good.
  CloseFd(out[1]);
  CloseFd(err[1]);
  CloseFd(report[1]);
  if (pid < 0) {
    const int error = errno;
    closeAll();
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(error));
  }
  m_pid = pid;
  m_outFd = out[0];
  m_errFd = err[0];
  // The report pipe closes at exec; an errno arrives only when the child
  // could not get there.
  int childError = 0;
  ssize_t got;
  while ((got = read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  CloseFd(report[0]);
  if (got > 0) {
    // Reaps the failed child here, since the destructor does not run when a constructor throws.
    Wait(Clock::now() + std::chrono::seconds(10));
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(childError));
  }
}

ChildProcess::~ChildProcess() {
  // Poll comes first, so a child that has already ended is reaped with its own status and Kill is
  // left for one still running.
  if (!m_exitCode && m_pid > 0 && !Poll()) Kill();
  CloseFd(m_outFd);
  CloseFd(m_errFd);
}

void ChildProcess::Reaped(int status) {
  m_exitCode = ExitCodeOf(status);
  // What it printed last (its report) is still in the pipes.
  while (ReadSome(0)) {
  }
  FailOnSanitizerReport(m_command, *m_exitCode, m_err.empty() ? m_out : m_out + m_err);
}

bool ChildProcess::ReadSome(int timeoutMs) {
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  if (m_outFd < 0 && m_errFd < 0) return false;
  const int n = poll(fds, 2, timeoutMs);
  if (n < 0 && errno == EINTR) return true;
  // A timeout with pipes still open counts as "go on", except with timeout 0, where it ends the
  // draining in Reaped.
  if (n <= 0) return n == 0 && timeoutMs > 0;
  int* ends[2] = {&m_outFd, &m_errFd};
  std::string* sinks[2] = {&m_out, &m_err};
  for (int i = 0; i < 2; ++i) {
    // poll ignores a negative descriptor, so a closed pipe can keep its place in the array. A
    // hang-up is read as well: remaining bytes come first, then the 0 that closes our end.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t got = read(fds[i].fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      CloseFd(*ends[i]);
      continue;
    }
    sinks[i]->append(buf, static_cast<std::size_t>(got));
  }
  return m_outFd >= 0 || m_errFd >= 0;
}

bool ChildProcess::Read(Clock::time_point deadline, const std::function<bool()>& enough) {
  for (;;) {
    if (enough && enough()) return true;
    // Rounded down to whole milliseconds: with 0.9 ms left this is 0 and counts as the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (!ReadSome(static_cast<int>(left))) return true;  // both pipes closed
  }
}

std::optional<int> ChildProcess::Poll() {
  // Once reaped, the pid may be given to another process, so the stored code is returned without
  // asking again.
  if (m_exitCode || m_pid <= 0) return m_exitCode;
  int status = 0;
  pid_t r;
  while ((r = waitpid(m_pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == m_pid) Reaped(status);
  return m_exitCode;
}

std::optional<int> ChildProcess::Wait(Clock::time_point deadline) {
  for (;;) {
    if (Poll()) return m_exitCode;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    // Collected meanwhile, so that a child with much to say is not stuck on
    // a full pipe; with the pipes closed, a short sleep between looks.
    const int slice = static_cast<int>(std::min<long long>(left, 5));
    if (!ReadSome(slice)) std::this_thread::sleep_for(std::chrono::milliseconds(slice));
  }
}

void ChildProcess::Signal(int signal) {
  if (!m_exitCode && m_pid > 0) kill(m_pid, signal);
}

int ChildProcess::Kill() {
  if (m_exitCode || m_pid <= 0) return m_exitCode.value_or(-1);
  kill(m_pid, SIGKILL);
  int status = 0;
  // May block, as SIGKILL cannot be caught or ignored; only an interrupted wait is repeated.
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  Reaped(status);
  return *m_exitCode;
}

}  // namespace qv::test
