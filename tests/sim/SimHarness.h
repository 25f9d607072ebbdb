// The simulator as its users meet it: a child process on a private socket,
// talked to over real sockets. Every wait is bounded (kGuardMs) so a broken
// simulator fails a test instead of hanging it.
#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

using Bytes = std::string;

constexpr int kGuardMs = 10000;

// "1B 1D 1E" -> bytes; blanks ignored.
Bytes Hex(std::string_view text);
// Bytes -> "1B 1D 1E".
std::string ToHex(std::string_view bytes);

using qv::test::TempDir;

// One run of qvprinter-sim. Its standard error is the test's own. Every end
// of it is checked: one that a sanitizer's report caused fails the test that
// started it (ChildProcess.h), also when it happens while nobody waits.
class SimProcess {
 public:
  SimProcess() = default;
  // Ends a simulator still running the way its users do (SIGTERM, so that
  // it is checked at its exit like any other end), killing it only when it
  // does not end within kGuardMs.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts it with these arguments and waits for its "ready" line. False
  // (with the reason in Error()) when it ended or said something else first.
  // Path lines before "ready" (the serial line's, with --serial) are kept.
  bool Start(const std::vector<std::string>& args);
  // The serial line's path that it printed, "" without --serial.
  std::string SerialPath() const;
  // Sends the signal and waits for the end; the exit status, or -1 when it
  // did not end normally.
  int Stop(int signal);
  // Runs it to its end (for command lines that must fail); the exit status.
  // Its standard error is kept in Stderr().
  int RunToEnd(const std::vector<std::string>& args);

  const std::string& Error() const { return m_error; }
  const std::string& Stdout() const;
  const std::string& Stderr() const;

 private:
  int Wait();
  std::unique_ptr<qv::test::ChildProcess> m_process;
  std::string m_error;
  std::vector<std::string> m_paths;  // lines before "ready"
};

// A connection as the port library makes it.
class SimClient {
 public:
  explicit SimClient(const std::string& socketPath);        // Unix socket
  SimClient(const std::string& host, int tcpPort);          // TCP
  ~SimClient();
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;

  bool Connected() const { return m_fd >= 0; }
  // Whole write; false when the write failed or fell short.
  bool Write(std::string_view bytes);
  // Tells the printer that nothing more will be written.
  void ShutdownWrite();
  // Everything until the printer closes (bounded by kGuardMs; *timedOut set
  // when the bound was hit). A reset by the printer ends the reading as well.
  Bytes ReadToEnd(bool* timedOut = nullptr);
  // At least n bytes, unless the printer closes or kGuardMs pass first.
  Bytes ReadAtLeast(std::size_t n);
  // Writes `unit` again and again without reading, until maxBytes are
  // written, a write fails, or the printer has taken nothing for quietMs.
  // The bytes written (the last unit may be cut).
  std::size_t WriteUntilBlocked(std::string_view unit, std::size_t maxBytes, int quietMs);
  // Waits, without reading, until the printer has closed the connection;
  // false when kGuardMs pass first.
  bool WaitClosedByPrinter();

 private:
  int m_fd = -1;
};

// One exchange: connect, write (unless empty), end the writing side, read
// until the printer closes.
Bytes Transact(const std::string& socketPath, std::string_view request);

// Path of the menu fixtures and of the simulator.
std::string DataFile(std::string_view name);
std::string SimPath();

// Contents of a file ("" when missing).
std::string ReadFile(const std::string& path);

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();

}  // namespace simtest
