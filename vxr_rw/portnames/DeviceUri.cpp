#include "DeviceUri.h"

#include "DeviceId.h"
#include "PortNames.h"
#include "base/TextUtil.h"

#include <cstdio>

namespace {

// CUPS formats the resource into a buffer of this many bytes.
constexpr std::size_t kResourceBuffer = 1024;

std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Appends s, every byte that needs it (and every one of `reserved`) as %XX.
void AppendEncoded(std::string& out, std::string_view s, std::string_view reserved) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '%' || c <= ' ' || c >= 0x80 || reserved.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

// True when CUPS takes a host for a raw IPv6 address: it holds ":", is no
// DNS-SD name ("._tcp"), and holds only hex digits and ":" up to its end or
// up to a "%" (a zone).
bool LooksLikeIpv6(std::string_view host) {
  if (host.find(':') == std::string_view::npos || host.find("._tcp") != std::string_view::npos)
    return false;
  for (char c : host)
    if (c != ':' && !IsHexDigit(c)) return c == '%';
  return true;
}

void AppendHost(std::string& out, std::string_view host) {
  if (!LooksLikeIpv6(host)) {
    AppendEncoded(out, host, "\"#/:<>?@[\\]^`{|}");
    return;
  }
  out += host.find('%') != std::string_view::npos ? "[v1." : "[";
  for (char c : host) out += c == '%' ? '+' : c;
  out += ']';
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// A field of the device ID as CUPS's usb backend reads it for the URI.
std::optional<std::string> Field(std::string_view deviceId, std::string_view key) {
  return vxr::DeviceIdValue(deviceId, key, vxr::kCupsFieldBytes);
}

}  // namespace

namespace vxr {

std::string AssembleUsbUri(std::string_view manufacturer, std::string_view model,
                           std::string_view options) {
  const std::string_view host = UpToZero(manufacturer);
  std::string resource = "/";
  resource += UpToZero(model);
  resource += UpToZero(options);
  if (resource.size() >= kResourceBuffer) return std::string();

  std::string uri = "usb://";
  AppendHost(uri, host);
  // CUPS encodes the path and the query after the first "?" in two steps,
  // but alike: no byte of either is reserved.
  AppendEncoded(uri, resource, {});
  return uri;
}

}  // namespace vxr

namespace qv {

std::string MakeUsbDeviceUri(std::string_view deviceId, std::string_view serial, int interfaceNo) {
  std::optional<std::string> mfgField = Field(deviceId, "MANUFACTURER");
  if (!mfgField) mfgField = Field(deviceId, "MFG");
  std::optional<std::string> mdlField = Field(deviceId, "MODEL");
  if (!mdlField) mdlField = Field(deviceId, "MDL");

  std::string mfg;
  std::optional<std::string> des;
  if (mfgField) {
    mfg = *mfgField;
    if (qv::EqualsNoCase(mfg, "Hewlett-Packard"))
      mfg = "HP";
    else if (qv::EqualsNoCase(mfg, "Lexmark International"))
      mfg = "Lexmark";
  } else {
    // No manufacturer: the first word of the model, else of the description.
    // (CUPS first normalises well-known brand spellings; a plain first word
    // is what it keeps for any other name.)
    if (!mdlField) {
      des = Field(deviceId, "DESCRIPTION");
      if (!des) des = Field(deviceId, "DES");
    }
    const std::optional<std::string>& from = mdlField ? mdlField : des;
    mfg = from ? *from : std::string("Unknown");
    if (auto blank = mfg.find(' '); blank != std::string::npos) mfg.resize(blank);
  }
  std::string mdl;
  if (mdlField)
    mdl = *mdlField;
  else if (des)
    mdl = *des;
  else if (StartsWithNoCase(mfg, "Unknown"))
    mdl = "Printer";
  else
    mdl = "Unknown Model";

  // A model that repeats the manufacturer loses it: "HP LaserJet" -> "LaserJet".
  if (StartsWithNoCase(mdl, mfg) && mdl.size() > mfg.size() && IsSpace(mdl[mfg.size()])) {
    std::size_t start = mfg.size() + 1;
    while (start < mdl.size() && IsSpace(mdl[start])) ++start;
    mdl.erase(0, start);
  }

  std::string options;
  if (!serial.empty())
    options = "?serial=" + std::string(serial) +
              (interfaceNo > 0 ? "&interface=" + std::to_string(interfaceNo) : "");
  else if (interfaceNo > 0)
    options = "?interface=" + std::to_string(interfaceNo);

  // CUPS's own URI buffer is 1024 bytes, which a device ID full of characters
  // that need encoding overflows (every such printer would get the same empty
  // URI); AssembleUsbUri has no such limit. A manufacturer that reads as an
  // IPv6 address is copied nearly as it is: control characters left in it are
  // encoded here, so that the URI stays one line (and can be kept in the port
  // file).
  std::string out;
  for (char ch : vxr::AssembleUsbUri(mfg, mdl, options)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace qv
