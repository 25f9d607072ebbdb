#include "LocalPortWrite.h"

#include "CommaText.h"
#include "DirectWrites.h"
#include "PortDiscovery.h"

#include <algorithm>
#include <vector>

namespace qv {

int GetUSBPrinterIndexByPrintFile(IPortLibrary& ports, const std::string& printFile) {
  if (printFile.empty()) return -1;
  std::vector<std::string> display;
  std::vector<std::string> portFiles;
  EnumUSBPrinters(ports, display, portFiles, " - ");
  const auto at = std::find(portFiles.begin(), portFiles.end(), printFile);
  return at == portFiles.end() ? -1 : static_cast<int>(at - portFiles.begin());
}

bool SendToLocalPort(IPortLibrary& ports, const std::uint8_t* bytes, std::size_t count, const std::string& portFile,
                     std::string_view localPorts) {
  if (portFile.empty()) return false;
  if (const int usb = GetUSBPrinterIndexByPrintFile(ports, portFile); usb >= 0)
    return SendToUSBPrinter(ports, std::vector<std::uint8_t>(bytes, bytes + count), usb);
  // Only the names the user wrote: "_USB" and other "_" names stand for no
  // file of their own, and a USB printer that has gone away is not a file.
  const std::vector<std::string> names = SplitCommaText(localPorts);
  const bool userNamed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return !name.empty() && name[0] != '_' && name == portFile;
  });
  return userNamed && SendToPortFile(bytes, count, portFile);
}

}  // namespace qv
