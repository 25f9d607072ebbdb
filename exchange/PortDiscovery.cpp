/*
 * Turns what the spooler and the port library report into port names, list entries and printer
 * numbers. EnumUSBPrinters does the USB work: it rescans, reads each printer's texts and appends
 * to two lists that stay in step. GetLocalPorts calls it to put USB printers among the configured
 * names, and GetUSBPrinterIndex calls it to search the entries for a port. Entry k of one list
 * belongs to entry k of the other, so both must grow together.
 */
#include "PortDiscovery.h"

#include <cerrno>
#include <cstring>

#include "CommaText.h"
#include "DeviceId.h"
#include "Locale.h"
#include "PortLibrary.h"
#include "PortNames.h"
#include "Spooler.h"
#include "UsbAccess.h"

namespace qv {

namespace {

// The port library writes into buffers of this size that we zero first.
constexpr int kLibraryTextSize = 1024;
// A device ID field's value is looked for within this many characters.
constexpr std::size_t kFieldWindow = 50;

// Stops at the buffer's end if the library filled it without a terminating zero.
std::string LibraryText(const std::vector<char>& buffer) {
  return AnsiToUtf8(std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())));
}

// The names of a LocalPorts text; empty names count for nothing.
std::vector<std::string> SplitPortNames(std::string_view text) {
  std::vector<std::string> names = SplitCommaText(text);
  // GetLocalPorts looks at name[0] without a check of its own and relies on this.
  std::erase_if(names, [](const std::string& name) { return name.empty(); });
  return names;
}

}  // namespace

bool GetPrinterPort(ISpooler& spooler, const std::string& printerName, std::string& portName, bool& online) {
  portName.clear();
  online = false;
  if (printerName.empty()) return false;
  const std::optional<SpoolerPrinterInfo> info = spooler.GetPrinterInfo(printerName);
  if (!info) return false;
  portName = PortNameFromDeviceUri(info->DeviceUri);
  online = info->Online;
  return true;
}

bool GetDeviceIdField(std::string_view deviceId, std::string_view key, std::string& value) {
  std::optional<std::string> found = vxr::DeviceIdTextAfterKey(deviceId, key, kFieldWindow);
  if (!found) return false;
  value = std::move(*found);
  return true;
}

int EnumUSBPrinters(IPortLibrary& library, std::vector<std::string>& display, std::vector<std::string>& portFiles,
                    std::string_view separator, int* refreshError) {
  // The rescan signals an access problem only through errno, so a value left by an earlier call
  // must be cleared, and the result read before another call can change it.
  errno = 0;
  const int count = library.USBPrintRefresh();
  if (refreshError) *refreshError = UsbAccessError(errno);
  for (int i = 0; i < count; ++i) {
    std::vector<char> fileName(kLibraryTextSize, '\0');
    std::vector<char> port(kLibraryTextSize, '\0');
    std::vector<char> deviceIdText(kLibraryTextSize, '\0');
    // Set anew for each printer because the library receives its address and may change it.
    unsigned int size = kLibraryTextSize;
    // Their results are not examined: a printer they fail for keeps zeroed
    // buffers and is left out below for want of a model.
    library.GetUSBPrintFileName(i, fileName.data(), &size);
    library.GetUSBHWID(i, port.data(), kLibraryTextSize, deviceIdText.data(), kLibraryTextSize);

    const std::string deviceId = LibraryText(deviceIdText);
    std::string model;
    // Skips before either list is touched, which keeps their indexes matched. A missing "MFG:" is
    // no reason to skip; the manufacturer then stays empty.
    if (!GetDeviceIdField(deviceId, "MDL:", model)) continue;
    std::string manufacturer;
    GetDeviceIdField(deviceId, "MFG:", manufacturer);
    // Nothing is put between manufacturer and model: "Acme", "X1", " - " and "USB001" give "AcmeX1
    // - USB001".
    display.push_back(manufacturer + model + std::string(separator) + LibraryText(port));
    portFiles.push_back(LibraryText(fileName));
  }
  return static_cast<int>(display.size());
}

int GetUSBPrinterIndex(IPortLibrary& ports, const std::string& portName, int* refreshError) {
  std::vector<std::string> display;
  std::vector<std::string> portFiles;
  EnumUSBPrinters(ports, display, portFiles, "=", refreshError);
  int found = -1;
  for (std::size_t k = 0; k < display.size(); ++k) {
    // The "=" passed as separator above marks where the port begins: "AcmeX1=USB001" yields
    // "USB001".
    const std::size_t eq = display[k].find('=');
    const std::string_view port =
        eq == std::string::npos ? std::string_view() : std::string_view(display[k]).substr(eq + 1);
    if (port == portName) found = static_cast<int>(k);
  }
  return found;
}

int GetLocalPorts(IPortLibrary& ports, std::string_view localPorts, std::vector<std::string>& display,
                  std::vector<std::string>& portFiles) {
  display.clear();
  portFiles.clear();
  // Order and duplicates are kept: "LPT1 _USB LPT1" with two USB printers listed gives four
  // entries.
  for (const std::string& name : SplitPortNames(localPorts)) {
    if (name[0] == '_') {
      if (name == "_USB") EnumUSBPrinters(ports, display, portFiles, " - ");
      continue;
    }
    display.push_back(name);
    portFiles.push_back(name);
  }
  return static_cast<int>(portFiles.size());
}

}  // namespace qv
