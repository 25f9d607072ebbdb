#include "PortNames.h"

#include "UsbPortFile.h"
#include "base/FileUtil.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace qv {
namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// prefix + (digits + 1), or nullopt when the digits are no small number.
std::optional<std::string> NumberedName(std::string_view prefix, std::string_view digits) {
  if (!AllDigits(digits) || digits.size() > 9) return std::nullopt;
  const long n = std::strtol(std::string(digits).c_str(), nullptr, 10);
  return std::string(prefix) + std::to_string(n + 1);
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Numbers given in this process when the file cannot be written (no home
// directory, a read-only disk): they hold for the life of the process.
std::mutex g_RegistryLock;  // guards g_Fallback and serialises writers in this process
std::map<std::string, int> g_Fallback;

}  // namespace

std::string PortNameFromDeviceUri(const std::string& uri) {
  std::string_view u = uri;
  if (StartsWith(u, "usb:")) return UsbPortNameForUri(uri);
  if (StartsWith(u, "parallel:/dev/lp")) {
    if (auto name = NumberedName("LPT", u.substr(16))) return *name;
    return uri;
  }
  if (StartsWith(u, "serial:/dev/ttyS")) {
    std::string_view rest = u.substr(16);
    if (auto name = NumberedName("COM", rest.substr(0, rest.find('?')))) return *name;
    return uri;
  }
  if (StartsWith(u, "socket://")) {
    std::string_view rest = u.substr(9);
    rest = rest.substr(0, rest.find_first_of("/?"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    std::string_view host;
    if (StartsWith(rest, "[")) {  // [IPv6 address][:port]
      auto close = rest.find(']');
      host = close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
    } else {
      host = rest.substr(0, rest.find(':'));
    }
    return "IP_" + std::string(host);
  }
  if (StartsWith(u, "file://")) return std::string(u.substr(7));
  if (StartsWith(u, "file:")) return std::string(u.substr(5));
  return uri;
}

std::string UsbPortRegistryPath() { return vxr::UsbPortFilePath(); }

std::string UsbPortNameForUri(const std::string& uri) {
  const std::string path = vxr::UsbPortFilePath();
  const std::optional<std::string> text = qv::ReadWholeFile(path);
  const vxr::UsbPortNumbers numbers(text ? *text : std::string());
  if (const int n = numbers.numberOf(uri)) return vxr::UsbPortName(n);

  std::lock_guard lock(g_RegistryLock);
  // A URI with a line break cannot be kept in the file; such a URI is no
  // valid URI and stays in this process only.
  const int n = uri.find_first_of("\r\n") == std::string::npos ? vxr::AddToUsbPortFile(path, uri) : 0;
  if (n != 0) return vxr::UsbPortName(n);
  const auto it = g_Fallback.find(uri);
  if (it != g_Fallback.end()) return vxr::UsbPortName(it->second);
  const int next = numbers.next(g_Fallback);
  g_Fallback.emplace(uri, next);
  return vxr::UsbPortName(next);
}

}  // namespace qv
