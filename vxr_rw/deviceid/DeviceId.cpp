/*
 * Turns a printer's raw device ID reply into text and looks up values in it. DeviceIdValue walks
 * the fields through ForEachField, while DeviceIdTextAfterKey searches the text directly and knows
 * nothing of fields. DeviceIdWithUsbStrings relies on the field lookup to decide what to add.
 * Nothing is kept between calls.
 */
#include "DeviceId.h"

#include "base/TextUtil.h"
#include "base/Unicode.h"

#include <algorithm>

namespace vxr {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// At most maxBytes of s, without the blanks at its end.
std::string_view Cut(std::string_view s, std::size_t maxBytes) {
  // Cutting comes before trimming, so a blank that the cut leaves at the end goes too: "ab cd"
  // with maxBytes 3 becomes "ab " and then "ab".
  s = s.substr(0, maxBytes);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Calls f(key, value) for each "KEY:value;" field in order: blanks before a
// key and around a value skipped, both cut (see Cut), the scan ending at a
// field without ":" or ";".
template <typename F>
void ForEachField(std::string_view id, std::size_t maxBytes, F&& f) {
  std::size_t pos = 0;
  while (pos < id.size()) {
    while (pos < id.size() && IsSpace(id[pos])) ++pos;
    const std::size_t colon = id.find(':', pos);
    if (colon == std::string_view::npos) return;
    const std::string_view key = Cut(id.substr(pos, colon - pos), maxBytes);
    pos = colon + 1;
    while (pos < id.size() && IsSpace(id[pos])) ++pos;
    if (pos >= id.size()) return;
    // Only ";" ends a value, so it may hold further colons: "CMD:a:b;" gives "a:b".
    const std::size_t semi = id.find(';', pos);
    if (semi == std::string_view::npos) return;
    const std::string_view value = Cut(id.substr(pos, semi - pos), maxBytes);
    pos = semi + 1;
    f(key, value);
  }
}

}  // namespace

std::optional<std::string> DeviceIdFromReply(const unsigned char* reply, std::size_t received,
                                             std::size_t bufSize) {
  if (received < 2) return std::nullopt;
  std::size_t length = (std::size_t{reply[0]} << 8) | reply[1];
  // With a buffer of 1024, the bytes 20 00 (hex) first read as 8192, which is too large, and then
  // as 32.
  if (length > bufSize || length < 14) length = (std::size_t{reply[1]} << 8) | reply[0];
  if (length > bufSize) length = bufSize;
  if (length < 14 || length > received) return std::nullopt;
  // The length counts its own two bytes; the check for 14 above keeps this subtraction from
  // wrapping.
  std::string id(reinterpret_cast<const char*>(reply) + 2, length - 2);
  // A zero byte ends the text, as it would for a C string.
  if (auto nul = id.find('\0'); nul != std::string::npos) id.resize(nul);
  return id;
}

std::optional<std::string> DeviceIdValue(std::string_view deviceId, std::string_view key,
                                         std::size_t maxBytes) {
  std::optional<std::string_view> found;
  ForEachField(deviceId, maxBytes, [&](std::string_view k, std::string_view v) {
    // Overwriting on each match makes the last one win. The view points into deviceId and is
    // copied only on return.
    if (qv::EqualsNoCase(k, key)) found = v;
  });
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::optional<std::string> DeviceIdTextAfterKey(std::string_view deviceId, std::string_view key,
                                                std::size_t maxChars) {
  const std::size_t at = deviceId.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // The window is cut before ";" is looked for: for "MDL:QA-210;" a maxChars of 6 gives an empty
  // string, 7 gives "QA-210".
  const std::string_view window = qv::Utf8Prefix(deviceId.substr(at + key.size()), maxChars);
  const std::size_t end = window.find(';');
  return end == std::string_view::npos ? std::string() : std::string(window.substr(0, end));
}

std::string DeviceIdWithUsbStrings(const std::string& deviceId, const std::string& manufacturer,
                                   const std::string& product) {
  std::string extra;
  // A field that is present but empty counts as present, so "MFG:;" keeps the USB string out.
  if (!manufacturer.empty() && !DeviceIdValue(deviceId, "MANUFACTURER") &&
      !DeviceIdValue(deviceId, "MFG"))
    extra += "MFG:" + manufacturer + ";";
  if (!product.empty() && !DeviceIdValue(deviceId, "MODEL") && !DeviceIdValue(deviceId, "MDL"))
    extra += "MDL:" + product + ";";
  return extra + deviceId;
}

}  // namespace vxr
