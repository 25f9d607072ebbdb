// The per-user USB port file (usb-ports.ini) as found on disk: any bytes,
// then port names asked for a device URI it may list and for new ones. A
// name is "USB" and at least three digits, asking again gives the same name,
// and two devices never share one.
#include "FuzzFiles.h"
#include "PortNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsPortName(const std::string& name) {
  if (name.size() < 6 || name.rfind("USB", 0) != 0) return false;
  for (std::size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QV_USB_PORTS_FILE", (qvfuzz::ScratchDir() + "/usb-ports.ini").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qvfuzz::WriteScratchFile("usb-ports.ini", data, size);

  // The URI of the input's first "USB...=" line, if any: a device the file
  // already knows.
  std::string known;
  if (std::size_t eq = text.find('='); eq != std::string_view::npos) {
    std::size_t end = text.find_first_of("\r\n", eq);
    known = std::string(text.substr(eq + 1, end == std::string_view::npos ? end : end - eq - 1));
  }
  const std::string uris[] = {known.empty() ? "usb://Quorvant/QA-210?serial=K" : known,
                              "usb://Quorvant/QA-210?serial=A", "usb://Quorvant/QA-210?serial=B"};
  std::string names[3];
  for (int i = 0; i < 3; ++i) {
    names[i] = qv::UsbPortNameForUri(uris[i]);
    QV_FUZZ_CHECK(IsPortName(names[i]));
  }
  for (int i = 0; i < 3; ++i) QV_FUZZ_CHECK(qv::UsbPortNameForUri(uris[i]) == names[i]);
  if (uris[0] != uris[1] && uris[0] != uris[2]) QV_FUZZ_CHECK(names[0] != names[1] && names[0] != names[2]);
  QV_FUZZ_CHECK(names[1] != names[2]);
  return 0;
}
