// A queue's device URI as the links read it: the serial options (baud, bits,
// parity, flow, stop) and the socket host and port. Whatever is accepted must
// be a setting a line can take, and a serial URI written back from the
// settings must read back to the same settings.
#include "FuzzCheck.h"
#include "LineSettings.h"
#include "Link.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& uri : {text, "serial:" + text, "serial:/dev/ttyUSB0?" + text, "socket://" + text}) {
    std::string why;
    if (const auto serial = qv::ParseSerialUri(uri, &why)) {
      const qv::LineSettings& line = serial->line;
      QV_FUZZ_CHECK(qv::IsLineSpeed(line.baud));
      QV_FUZZ_CHECK(line.bits == 7 || line.bits == 8);
      QV_FUZZ_CHECK(line.stopBits == 1 || line.stopBits == 2);
      QV_FUZZ_CHECK(!serial->device.empty() && serial->device[0] == '/');
      if (serial->device.find_first_of("?+&%") == std::string::npos) {
        const auto again = qv::ParseSerialUri(qv::SerialUriText(serial->device, line));
        QV_FUZZ_CHECK(again && again->line == line && again->device == serial->device);
      }
      QV_FUZZ_CHECK(!qv::LineText(line).empty());
    } else {
      QV_FUZZ_CHECK(!why.empty());
    }
    why.clear();
    if (const auto socket = qv::ParseSocketUri(uri, &why)) {
      QV_FUZZ_CHECK(!socket->host.empty());
      QV_FUZZ_CHECK(socket->port >= 1 && socket->port <= 65535);
    } else {
      QV_FUZZ_CHECK(!why.empty());
    }
    const std::string kind = qv::LinkKindOfUri(uri);
    QV_FUZZ_CHECK(kind == "usb" || kind == "serial" || kind == "network" || kind == "raw");
  }
  return 0;
}
