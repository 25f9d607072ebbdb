// IEEE 1284 device IDs as a printer sends them: the GET_DEVICE_ID reply
// (length bytes first), its fields as the port library and the port list read
// them, the USB strings merged in and the device URI built from them.
#include "DeviceId.h"
#include "FuzzCheck.h"
#include "PortDiscovery.h"
#include "PortNames.h"
#include "ProfileFile.h"
#include "Locale.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void CheckField(std::string_view id, std::string_view key) {
  if (auto v = vxr::DeviceIdValue(id, key)) {
    QV_FUZZ_CHECK(v->find(';') == std::string::npos);
    QV_FUZZ_CHECK(v->empty() || (!IsSpace(v->front()) && !IsSpace(v->back())));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reply, asked for with buffers smaller than, equal to and larger than
  // what arrived.
  for (std::size_t bufSize : {std::size_t{64}, size, std::size_t{1024}}) {
    if (auto id = vxr::DeviceIdFromReply(data, size, bufSize)) {
      QV_FUZZ_CHECK(id->size() + 2 <= size && id->size() + 2 <= bufSize);
      QV_FUZZ_CHECK(id->find('\0') == std::string::npos);
    }
  }

  // The whole input as the device ID text.
  const std::string id(reinterpret_cast<const char*>(data), size);
  for (std::string_view key : {"MFG", "MANUFACTURER", "MDL", "MODEL", "SN", "CMD", "DES"})
    CheckField(id, key);

  const std::string merged = vxr::DeviceIdWithUsbStrings(id, "Quorvant", "QA-210");
  QV_FUZZ_CHECK(vxr::DeviceIdValue(merged, "MDL") || vxr::DeviceIdValue(merged, "MODEL"));
  QV_FUZZ_CHECK(vxr::DeviceIdValue(merged, "MFG") || vxr::DeviceIdValue(merged, "MANUFACTURER"));

  // The device URI, with and without serial number and interface.
  const std::string serial = vxr::DeviceIdValue(id, "SN").value_or("");
  for (int interfaceNo : {0, 1}) {
    const std::string uri = qv::MakeUsbDeviceUri(merged, serial, interfaceNo);
    QV_FUZZ_CHECK(uri.empty() || uri.rfind("usb://", 0) == 0);
    QV_FUZZ_CHECK(uri.find_first_of("\r\n") == std::string::npos);
  }

  // The port list's field reader: at most 50 characters, none of them ";".
  std::string value = "unchanged";
  if (qv::GetDeviceIdField(id, "MDL:", value)) {
    QV_FUZZ_CHECK(value.find(';') == std::string::npos);
    QV_FUZZ_CHECK(qv::Utf8Length(value) <= 50);
  } else {
    QV_FUZZ_CHECK(value == "unchanged");
  }
  return 0;
}
