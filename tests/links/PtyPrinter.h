// A printer on a serial line, for tests: a pseudo-terminal pair whose slave
// the program opens as its line, and a thread on the master that answers
// with the simulator's printer (sim/SimPrinter). Like a printer on a real
// line it checks the line settings the program set (speed, data bits,
// parity, XON/XOFF) against its own Baud rate, Parity, Data bits and
// Protocol items, and answers noise when they differ; a set of those items
// changes what it expects afterwards.
#pragma once

#include "SimPrinter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qvtest {

class PtyPrinter {
 public:
  // Answers from the menu file `menu`; throws std::runtime_error when the
  // pty or the menu cannot be had.
  explicit PtyPrinter(const std::string& menu);
  ~PtyPrinter();  // Unplug()
  PtyPrinter(const PtyPrinter&) = delete;
  PtyPrinter& operator=(const PtyPrinter&) = delete;

  // The line the program opens ("/dev/pts/N").
  const std::string& Path() const { return m_path; }
  // "serial:PATH?baud=9600+bits=8+parity=none+flow=dtrdsr": the printer's
  // own settings as a queue's device URI; `options` replaces the options.
  std::string Uri(const std::string& options = {}) const;
  // The value of the register read with `code` (0x50 is the baud rate).
  std::int32_t Register(int code) const;
  // Requests answered with noise because the line settings differed.
  int NoisyRequests() const { return m_noisy.load(); }
  // Stops answering and takes the line away (the path disappears), as an
  // unplugged USB-serial adapter.
  void Unplug();
  // Answers `n` more pieces of data (a request or a command each, as the
  // program writes them), then unplugs when the next arrives: in the middle
  // of a restore.
  void UnplugAfter(int n) { m_unplugAfter = n; }

 private:
  void Run();
  bool SettingsMatch() const;

  int m_master = -1;
  int m_slave = -1;  // kept open, so the master never sees a hang-up between exchanges
  std::string m_path;
  std::unique_ptr<qvsim::SimPrinter> m_printer;
  qvsim::SimSession m_session;
  mutable std::mutex m_mutex;  // the printer's registers
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_noisy{0};
  std::atomic<int> m_unplugAfter{-1};
  std::thread m_thread;
};

}  // namespace qvtest
