// The virtual printers' INI file (VXR_RW_VIRTUAL) as the port library scans
// it: one printer per section, its socket path, device ID and print file,
// the device URI built from the device ID and the port name given to it
// (through a USB port file of this process's own).
#include "DeviceId.h"
#include "FuzzFiles.h"
#include "PortNames.h"
#include "VirtualPrinters.h"
#include "base/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetSessionLocale();
  setenv("QV_USB_PORTS_FILE", (qvfuzz::ScratchDir() + "/usb-ports.ini").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qvfuzz::WriteScratchFile("virtual.ini", data, size);
  const auto printers = vxr::LoadVirtualPrinters(path);
  const auto sections =
      vxr::SectionNamesInOrder(std::string_view(reinterpret_cast<const char*>(data), size));
  QV_FUZZ_CHECK(printers.size() == sections.size());

  // A fresh port file for each input, so that it does not grow over the run.
  qvfuzz::RemoveScratchFile("usb-ports.ini");
  for (const auto& p : printers) {
    // A relative socket path is taken from the INI file's directory.
    QV_FUZZ_CHECK(p.Socket.empty() || p.Socket.front() == '/');
    const std::string deviceId = qv::Utf8ToAnsi(p.DeviceId, qv::GetAnsiCodePage());
    (void)qv::Utf8ToAnsi(p.PrintFile, qv::GetAnsiCodePage());
    const std::string serial = vxr::DeviceIdValue(deviceId, "SN").value_or("");
    const std::string port = qv::UsbPortNameForUri(qv::MakeUsbDeviceUri(deviceId, serial));
    QV_FUZZ_CHECK(port.rfind("USB", 0) == 0 && port.size() >= 6);
  }
  return 0;
}
