/*
 * Keeps one port number per device URI in a text file. UsbPortNumbers parses one snapshot of the
 * text and answers from it; AddToUsbPortFile takes the lock, parses the current text, appends a
 * line and writes everything back, including lines the parser passes over.
 */
#include "UsbPortFile.h"

#include "base/Environment.h"
#include "base/FileUtil.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

namespace vxr {
namespace {

// The number of a "USBnnn" key; nullopt for any other key.
std::optional<int> NumberOfKey(std::string_view key) {
  // "USB" plus one to nine digits makes 4 to 12 characters, so the sum below stays within a 32-bit
  // int.
  if (key.size() < 4 || key.size() > 12 || key.substr(0, 3) != "USB") return std::nullopt;
  int n = 0;
  for (char c : key.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // Zero is refused because numberOf returns 0 for "no number".
  if (n <= 0) return std::nullopt;
  return n;
}

}  // namespace

UsbPortNumbers::UsbPortNumbers(std::string_view text) {
  std::set<int> taken;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::optional<int> n = NumberOfKey(line.substr(0, eq));
    if (!n) continue;
    // Raised before the duplicate check, so a dropped line counts too: after USB001 and a repeat
    // of its URI as USB005, next() gives 6.
    m_highest = std::max(m_highest, *n);
    // A later line of a listed device takes no number, so that a new device
    // can have it.
    std::string uri(line.substr(eq + 1));
    if (m_numbers.count(uri) != 0 || !taken.insert(*n).second) continue;
    m_numbers.emplace(std::move(uri), *n);
  }
}

int UsbPortNumbers::numberOf(const std::string& uri) const {
  const auto it = m_numbers.find(uri);
  return it == m_numbers.end() ? 0 : it->second;
}

int UsbPortNumbers::next(const std::map<std::string, int>& more) const {
  int highest = m_highest;
  for (const auto& [uri, n] : more) highest = std::max(highest, n);
  if (highest < kHighestUsbPortNumber) return highest + 1;
  std::set<int> used;
  for (const auto& [uri, n] : m_numbers) used.insert(n);
  for (const auto& [uri, n] : more) used.insert(n);
  // The set is sorted, so the first mismatch is the lowest gap: with 1, 2 and 4 used, the walk
  // stops at 4 and returns 3.
  int free = 1;
  for (int n : used) {
    if (n != free) break;
    ++free;
  }
  return free;
}

std::string UsbPortName(int number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "USB%03d", number);
  return buf;
}

std::string UsbPortFilePath() {
  if (auto file = qv::EnvironmentValue("QV_USB_PORTS_FILE")) return *file;
  if (auto config = qv::EnvironmentValue("XDG_CONFIG_HOME")) return *config + "/qvsettings/usb-ports.ini";
  return qv::EnvironmentValue("HOME").value_or("") + "/.config/qvsettings/usb-ports.ini";
}

int AddToUsbPortFile(const std::string& path, const std::string& uri) {
  // The directories come first because the lock file lies in the same one.
  if (!qv::MakeParentDirectories(path)) return 0;
  const qv::FileLock lock(path + ".lock");
  if (!lock.Locked()) return 0;
  // Read only once the lock is held; a number worked out from an earlier read could already be
  // taken.
  const std::optional<std::string> text = qv::ReadWholeFile(path);
  const UsbPortNumbers numbers(text ? *text : std::string());
  if (const int n = numbers.numberOf(uri)) return n;
  std::string out = text && !text->empty() ? *text : std::string("[USB]\n");
  // Without this, a last line lacking its line break would swallow the new entry into its URI.
  if (out.back() != '\n') out += '\n';
  const int n = numbers.next();
  out += UsbPortName(n) + "=" + uri + "\n";
  return qv::WriteFileAtomically(path, out) ? n : 0;
}

}  // namespace vxr
