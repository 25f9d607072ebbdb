// Printers as the program meets them, for sessions to open: each one a
// qvprinter-sim on a socket of its own, reached as a virtual USB printer
// through libvxr_rw.so, behind a queue of the private CUPS server that has
// the project's PPD. The driver menus, the working directory and the USB
// port names live in a private directory; the environment that points there
// is set for the life of the object.
#pragma once

#include "CupsServer.h"
#include "ScopedEnv.h"
#include "SimHarness.h"

#include <list>
#include <string>
#include <vector>

namespace qvtest {

class SimulatedPrinters {
 public:
  struct Printer {
    std::string queue;
    std::string serial;
    std::string deviceId;
    std::string socket;
    std::string log;   // one line per connection: what the printer received
    std::string menu;  // the menu the printer answers from
    int tcpPort = 0;   // also listening on 127.0.0.1 (0: not)
    simtest::SimProcess sim;
  };

  SimulatedPrinters();
  ~SimulatedPrinters();  // queues removed, simulators stopped, environment restored
  SimulatedPrinters(const SimulatedPrinters&) = delete;
  SimulatedPrinters& operator=(const SimulatedPrinters&) = delete;

  // A printer behind queue `queue` with serial number `serial`, answering
  // from `menu` (the sample menu when empty); `tcp`: its simulator also
  // listens on a TCP port of its own. Its simulator is not started yet.
  Printer& Add(const std::string& queue, const std::string& serial, const std::string& menu = {},
               bool tcp = false);
  // Starts the printer's simulator; false, with the reason in its sim's
  // Error(), when it did not start.
  bool Start(Printer& printer);
  // What the printer received, one line per connection (its simulator is
  // stopped first, so that every connection has been logged).
  std::vector<std::string> Received(Printer& printer);

  const std::string& Root() const { return m_dir.Path(); }
  std::string File(const std::string& name) const { return m_dir.File(name); }
  // The program's working directory under this object's runtime directory.
  std::string WorkDir() const { return m_dir.File("run/Quorvant Printer"); }
  qv::test::CupsServer& Cups() { return *m_cups; }

 private:
  void WriteVirtualPrinters() const;

  simtest::TempDir m_dir;
  qv::test::CupsServer* m_cups = nullptr;
  std::list<qv::test::ScopedEnv> m_env;
  std::list<Printer> m_printers;  // stable addresses
};

// The sample menu with the default of the base page's first item changed,
// so that values of a printer answering from it can be told from the
// sample's.
std::string SampleMenuWithOtherDefault();

}  // namespace qvtest
