/*
 * Takes the device ID text out of a raw reply, looks up single fields in it and fills in a missing
 * maker or model. DeviceIdValue is the one parser here; DeviceIdWithUsbStrings uses it to decide
 * which fields are absent.
 */
#include "DeviceId.h"

#include "ProfileFile.h"

namespace vxr {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> DeviceIdFromReply(const unsigned char* reply, std::size_t received,
                                             std::size_t bufSize) {
  if (received < 2) return std::nullopt;
  std::size_t length = (std::size_t{reply[0]} << 8) | reply[1];
  // Example: bytes 20 00 with a 1024-byte buffer read as 8192, which is too large, so they are
  // taken as 32, leaving 30 bytes of text.
  if (length > bufSize || length < 14) length = (std::size_t{reply[1]} << 8) | reply[0];
  if (length > bufSize) length = bufSize;
  if (length < 14 || length > received) return std::nullopt;
  std::string id(reinterpret_cast<const char*>(reply) + 2, length - 2);
  // A zero byte ends the text, as it would for a C string.
  if (auto nul = id.find('\0'); nul != std::string::npos) id.resize(nul);
  return id;
}

std::optional<std::string> DeviceIdValue(std::string_view id, std::string_view key) {
  std::optional<std::string> found;
  std::size_t pos = 0;
  while (pos < id.size()) {
    while (pos < id.size() && IsSpace(id[pos])) ++pos;
    std::size_t colon = id.find(':', pos);
    if (colon == std::string_view::npos) break;
    std::string_view k = TrimEnd(id.substr(pos, colon - pos));
    pos = colon + 1;
    while (pos < id.size() && IsSpace(id[pos])) ++pos;
    if (pos >= id.size()) break;
    std::size_t semi = id.find(';', pos);
    if (semi == std::string_view::npos) break;
    std::string_view v = TrimEnd(id.substr(pos, semi - pos));
    pos = semi + 1;
    // The scan goes on after a match, so a later field of the same key replaces the value.
    if (qv::EqualsNoCase(k, key)) found = std::string(v);
  }
  return found;
}

std::string DeviceIdWithUsbStrings(const std::string& deviceId, const std::string& manufacturer,
                                   const std::string& product) {
  std::string extra;
  // Either spelling of the key counts as present, even with an empty value as in "MFG:;". The
  // added field goes in front because the last of equal keys wins.
  if (!manufacturer.empty() && !DeviceIdValue(deviceId, "MANUFACTURER") &&
      !DeviceIdValue(deviceId, "MFG"))
    extra += "MFG:" + manufacturer + ";";
  if (!product.empty() && !DeviceIdValue(deviceId, "MODEL") && !DeviceIdValue(deviceId, "MDL"))
    extra += "MDL:" + product + ";";
  return extra + deviceId;
}

}  // namespace vxr
