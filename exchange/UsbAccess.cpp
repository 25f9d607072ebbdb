/*
 * Turns a noted USB error into text for the user. For a permission error it scans sysfs for
 * printer interfaces, steps from each to its parent device for the bus and device numbers, and
 * tests the resulting node. The scan keeps no state, so each call sees the devices attached at
 * that moment.
 */
#include "UsbAccess.h"

#include "base/FileUtil.h"
#include "GlobalStrings.h"
#include "PortLibrary.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {

// A file that can't be read gives "", which matches no class and which Number turns into -1.
std::string Trimmed(const std::string& path) {
  std::string text = ReadWholeFile(path).value_or("");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Returns -1 unless the text is one to three digits, so std::stoi can neither throw nor overflow:
// "004" gives 4, "1000" gives -1.
int Number(const std::string& text) {
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(text);
}

}  // namespace

std::vector<std::string> UsbPrinterNodesWithoutAccess(const std::string& sysDevices,
                                                      const std::function<bool(const std::string&)>& mayOpen) {
  std::vector<std::string> nodes;
  std::error_code ec;
  // With ec, a directory that can't be opened yields no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(sysDevices, ec)) {
    const std::string name = entry.path().filename().string();
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) continue;  // a device, not an interface
    if (Trimmed(entry.path().string() + "/bInterfaceClass") != "07") continue;
    const std::string device = sysDevices + "/" + name.substr(0, colon);
    const int bus = Number(Trimmed(device + "/busnum"));
    const int address = Number(Trimmed(device + "/devnum"));
    if (bus < 0 || address < 0) continue;
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, address);
    const bool allowed = mayOpen ? mayOpen(node) : ::access(node, R_OK | W_OK) == 0;
    // A device with two printer interfaces comes up twice but is listed once.
    if (!allowed && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.emplace_back(node);
  }
  // Directory order is unspecified; sorting keeps the message stable.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::string UsbAccessMessage(int error, const std::vector<std::string>& nodes) {
  if (error == EBUSY) return g_GlobalString.UsbPrinterBusy;
  if (error != EACCES) return {};
  std::string names;
  for (const std::string& node : nodes) names += (names.empty() ? "" : ", ") + node;
  return FormatText(g_GlobalString.UsbNoPermission, names.empty() ? std::string("/dev/bus/usb/...") : names);
}

std::string UsbAccessMessage(int error) {
  // Only EACCES needs the nodes, so other errors skip the scan.
  return UsbAccessMessage(error, error == EACCES ? UsbPrinterNodesWithoutAccess() : std::vector<std::string>());
}

}  // namespace qv
