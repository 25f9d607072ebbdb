/*
 * Sets up a private directory, environment variables that point the program at it, and a CUPS
 * queue for each printer. Add registers a printer and must come first; Start then launches its
 * simulator on the socket already listed in virtual.ini, and Received stops it and reads its log.
 * The printer list is the shared state from which virtual.ini is written and the queues are later
 * removed.
 */
#include "SimulatedPrinters.h"

#include "FileUtil.h"
#include "PortNames.h"

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

SimulatedPrinters::SimulatedPrinters() : m_cups(&qv::test::CupsServer::Shared()) {
  ::mkdir(m_dir.File("run").c_str(), 0700);
  ::mkdir(m_dir.File("drivers").c_str(), 0700);
  ::mkdir(m_dir.File("drivers/3").c_str(), 0700);
  const std::string sample = qv::ReadWholeFile(QV_SAMPLE_MENU).value_or("");
  if (sample.empty()) throw std::runtime_error("the sample menu " QV_SAMPLE_MENU " cannot be read");
  // The unnamed stream is destroyed at the end of the statement, so the menu is flushed and closed
  // before anything reads it.
  std::ofstream(m_dir.File("drivers/3/QA-210_Settings.Dat"), std::ios::binary) << sample;
  // No printer exists yet, so this makes an empty file; each Add rewrites it.
  WriteVirtualPrinters();
  m_env.emplace_back("VXR_RW_VIRTUAL", m_dir.File("virtual.ini"));
  m_env.emplace_back("QV_USB_PORTS_FILE", m_dir.File("usb-ports.ini"));
  m_env.emplace_back("QV_DRIVER_DIR", m_dir.File("drivers"));
  m_env.emplace_back("XDG_RUNTIME_DIR", m_dir.File("run"));
}

SimulatedPrinters::~SimulatedPrinters() {
  for (Printer& p : m_printers) {
    try {
      m_cups->RemoveQueue(p.queue);
    } catch (const std::exception&) {
      // The queue never came to be; nothing to remove.
    }
  }
  m_printers.clear();  // simulators stopped
  while (!m_env.empty()) m_env.pop_back();
}

// Replaces the whole file from m_printers, so a printer's serial, socket and deviceId must be set
// before the call.
void SimulatedPrinters::WriteVirtualPrinters() const {
  std::ofstream out(m_dir.File("virtual.ini"));
  for (const Printer& p : m_printers)
    out << "[" << p.serial << "]\nSocket=" << p.socket << "\nDeviceID=" << p.deviceId << "\n";
}

SimulatedPrinters::Printer& SimulatedPrinters::Add(const std::string& queue, const std::string& serial,
                                                     const std::string& menu, bool tcp) {
  // A list element does not move, so the returned reference outlives later calls of Add.
  Printer& p = m_printers.emplace_back();
  p.queue = queue;
  p.serial = serial;
  p.deviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:" + serial + ";";
  p.socket = m_dir.File(serial + ".sock");
  p.log = m_dir.File(serial + ".log");
  p.menu = QV_SAMPLE_MENU;
  if (!menu.empty()) {
    p.menu = m_dir.File(serial + ".Dat");
    std::ofstream(p.menu, std::ios::binary) << menu;
  }
  if (tcp) p.tcpPort = simtest::FreeTcpPort();
  WriteVirtualPrinters();
  m_cups->AddQueue(queue, qv::MakeUsbDeviceUri(p.deviceId, serial));
  return p;
}

bool SimulatedPrinters::Start(Printer& p) {
  std::vector<std::string> args{"--socket", p.socket, "--menu", p.menu, "--log", p.log};
  if (p.tcpPort) {
    args.push_back("--tcp");
    args.push_back(std::to_string(p.tcpPort));
  }
  return p.sim.Start(args);
}

std::vector<std::string> SimulatedPrinters::Received(Printer& p) {
  p.sim.Stop(SIGTERM);
  std::vector<std::string> lines;
  std::istringstream in(simtest::ReadFile(p.log));
  // The newline ends a line and starts no new one: "A\nB\n" gives two entries, an empty or missing
  // log none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string SampleMenuWithOtherDefault() {
  std::string menu = qv::ReadWholeFile(QV_SAMPLE_MENU).value_or("");
  const auto at = menu.find("[BaseItem01]");
  // With the section missing, at is npos and this search finds nothing either, so both results can
  // be checked together below.
  const auto def = menu.find("Default=0", at);
  if (at == std::string::npos || def == std::string::npos)
    throw std::runtime_error("the sample menu's first base item has no Default=0");
  menu.replace(def, 9, "Default=1");
  return menu;
}

}  // namespace qvtest
