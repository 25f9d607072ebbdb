// IEEE 1284 device IDs: the printer-class GET_DEVICE_ID reply, and its fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vxr {

// The device ID text in a GET_DEVICE_ID reply of `received` bytes, asked for
// with a buffer of bufSize bytes. The first two bytes are the length of the
// reply including themselves, big-endian; a length that is larger than the
// buffer or under 14 is read little-endian instead (some printers send it so),
// as CUPS does. nullopt when the length is still under 14 or more bytes are
// claimed than arrived.
std::optional<std::string> DeviceIdFromReply(const unsigned char* reply, std::size_t received,
                                             std::size_t bufSize);

// The value of a field ("KEY:value;") read the way CUPS reads device IDs:
// blanks around keys and values dropped, keys compared without regard to
// case, the last of several equal keys wins, a last field without ";" does
// not count. nullopt when the key does not occur.
std::optional<std::string> DeviceIdValue(std::string_view deviceId, std::string_view key);

// The device ID from which a real printer's device URI is built: a
// manufacturer or model missing from the printer's own device ID is taken
// from its USB strings (iManufacturer, iProduct), as CUPS's usb backend takes
// them. They are put first, so the printer's own fields read as before.
std::string DeviceIdWithUsbStrings(const std::string& deviceId, const std::string& manufacturer,
                                   const std::string& product);

}  // namespace vxr
