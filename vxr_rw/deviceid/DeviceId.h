// IEEE 1284 device IDs ("MFG:Quorvant;MDL:QA-210;CMD:ESC/P;"): the one reader
// of them for the port library and the program. It depends on nothing but the
// C++ library.
//
// A device ID is read in one of two ways, and each caller says which:
// - by its fields, the way CUPS reads them (DeviceIdValue): what the port
//   library uses to build a printer's device URI, so that it equals the URI
//   of the CUPS queue for that printer;
// - by the first place its key occurs (DeviceIdTextAfterKey): how the port
//   list takes a printer's manufacturer and model.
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
// (ASCII) case, the last of several equal keys wins, a last field without ";"
// does not count. nullopt when the key does not occur.
//
// maxBytes cuts every key and value to that many bytes before its trailing
// blanks are dropped, as CUPS's fixed buffers of 256 bytes do when it builds
// a device URI (kCupsFieldBytes); the default keeps them whole.
std::optional<std::string> DeviceIdValue(std::string_view deviceId, std::string_view key,
                                         std::size_t maxBytes = std::string_view::npos);

// Bytes CUPS keeps of each key and value when it builds a device URI.
constexpr std::size_t kCupsFieldBytes = 255;

// The value after the first occurrence of key (such as "MDL:") anywhere in
// the text, compared exactly: at most maxChars characters (UTF-8) after the
// key, up to the first ";" among them, and empty when they hold none.
// nullopt when the key does not occur.
std::optional<std::string> DeviceIdTextAfterKey(std::string_view deviceId, std::string_view key,
                                                std::size_t maxChars);

// The device ID from which a real printer's device URI is built: a
// manufacturer or model missing from the printer's own device ID is taken
// from its USB strings (iManufacturer, iProduct), as CUPS's usb backend takes
// them. They are put first, so the printer's own fields read as before.
std::string DeviceIdWithUsbStrings(const std::string& deviceId, const std::string& manufacturer,
                                   const std::string& product);

}  // namespace vxr
