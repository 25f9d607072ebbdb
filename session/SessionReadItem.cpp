// The single item read for callers that do not care how the printer is
// reached.
#include "PrinterSession.h"

namespace qv {

std::optional<std::int32_t> PrinterSession::ReadItem(std::uint8_t page, std::int32_t index) {
  if (!CanRead()) return std::nullopt;
  std::int32_t value = kNoValue;
  if (!ReadItemValue(m_usbPrinter, page, index, value) || value == kNoValue) return std::nullopt;
  return value;
}

}  // namespace qv
