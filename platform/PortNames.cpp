#include "PortNames.h"

#include "FileUtil.h"
#include "ProfileFile.h"

#include <cups/http.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
  long n = std::strtol(std::string(digits).c_str(), nullptr, 10);
  return std::string(prefix) + std::to_string(n + 1);
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// ---- the per-user registry of USB port numbers ----------------------------
//
// File format (an INI text, UTF-8, one line per device URI):
//   [USB]
//   USB001=usb://Quorvant/QA-210?serial=VQ0001
// Writers take an exclusive flock on "<file>.lock", read the file again, add
// their line and replace the file in one piece; readers read without a lock
// (the file is only ever replaced whole).

constexpr int kNoNumber = 0;
// Numbers have at most nine digits, so that they read back.
constexpr int kHighestNumber = 999999999;

struct TRegistry {
  std::map<std::string, int> Numbers;  // URI -> number (first line wins)
  int Highest = 0;

  // The number for a new URI: one above the highest, or, once the highest
  // number is taken, the lowest free one.
  int Next(const std::map<std::string, int>& more = {}) const {
    int highest = Highest;
    for (const auto& [u, k] : more) highest = std::max(highest, k);
    if (highest < kHighestNumber) return highest + 1;
    std::set<int> used;
    for (const auto& [u, k] : Numbers) used.insert(k);
    for (const auto& [u, k] : more) used.insert(k);
    int n = 1;
    for (int k : used) {
      if (k != n) break;
      ++n;
    }
    return n;
  }
};

TRegistry ParseRegistry(std::string_view text) {
  TRegistry r;
  std::set<int> taken;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq < 4 || !StartsWith(line, "USB")) continue;
    std::string_view digits = line.substr(3, eq - 3);
    if (!AllDigits(digits) || digits.size() > 9) continue;
    int n = std::atoi(std::string(digits).c_str());
    if (n <= 0) continue;
    if (n > r.Highest) r.Highest = n;
    // A device keeps the number of its first line; a number that an earlier
    // line gave to another device stays with it. A later line of a listed
    // device takes no number, so that a new device can have it.
    std::string uri(line.substr(eq + 1));
    if (r.Numbers.count(uri) != 0 || !taken.insert(n).second) continue;
    r.Numbers.emplace(std::move(uri), n);
  }
  return r;
}

std::string PortName(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "USB%03d", n);
  return buf;
}

int Lookup(const TRegistry& r, const std::string& uri) {
  auto it = r.Numbers.find(uri);
  return it == r.Numbers.end() ? kNoNumber : it->second;
}

// Creates the directories above path (mode 0700); true when they exist.
bool MakeParentDirs(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Adds uri under the file lock; its number (an existing one when another
// program added it meanwhile), or kNoNumber when the file cannot be kept.
int AddToRegistryFile(const std::string& path, const std::string& uri) {
  if (!MakeParentDirs(path)) return kNoNumber;
  std::string lockPath = path + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return kNoNumber;
  int r;
  do {
    r = ::flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  int number = kNoNumber;
  if (r == 0) {
    auto text = ReadWholeFile(path);
    TRegistry reg = ParseRegistry(text ? *text : std::string());
    number = Lookup(reg, uri);
    if (number == kNoNumber) {
      std::string out = text && !text->empty() ? *text : std::string("[USB]\n");
      if (out.back() != '\n') out += '\n';
      const int next = reg.Next();
      out += PortName(next) + "=" + uri + "\n";
      if (WriteFileAtomically(path, out)) number = next;
    }
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return number;
}

// Numbers given in this process when the file cannot be written (no home
// directory, a read-only disk): they hold for the life of the process.
std::mutex g_RegistryLock;  // guards g_Fallback and serialises writers in this process
std::map<std::string, int> g_Fallback;

// ---- device IDs as CUPS reads them ----------------------------------------

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool StartsWithNoCase(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && EqualsNoCase(s.substr(0, p.size()), p);
}

// The "KEY:value;" fields of a device ID: blanks around keys and values
// dropped, each cut to 255 bytes, a last field without ";" left out, a key
// given again replacing the earlier value (keys compared without regard to
// case).
using TFields = std::vector<std::pair<std::string, std::string>>;

TFields ParseDeviceId(std::string_view id) {
  TFields fields;
  std::size_t pos = 0;
  auto take = [](std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return std::string(s.substr(0, 255));
  };
  while (pos < id.size()) {
    while (pos < id.size() && IsSpace(id[pos])) ++pos;
    std::size_t colon = id.find(':', pos);
    if (colon == std::string_view::npos) break;
    // Cut before the blanks are dropped, as a fixed buffer would.
    std::string key = take(id.substr(pos, std::min<std::size_t>(colon - pos, 255)));
    pos = colon + 1;
    while (pos < id.size() && IsSpace(id[pos])) ++pos;
    if (pos >= id.size()) break;
    std::size_t semi = id.find(';', pos);
    if (semi == std::string_view::npos) break;
    std::string value = take(id.substr(pos, std::min<std::size_t>(semi - pos, 255)));
    pos = semi + 1;
    bool replaced = false;
    for (auto& f : fields)
      if (EqualsNoCase(f.first, key)) {
        f.second = value;
        replaced = true;
      }
    if (!replaced) fields.emplace_back(std::move(key), std::move(value));
  }
  return fields;
}

const std::string* Field(const TFields& fields, std::string_view key) {
  for (const auto& f : fields)
    if (EqualsNoCase(f.first, key)) return &f.second;
  return nullptr;
}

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

std::string UsbPortRegistryPath() {
  if (const char* f = std::getenv("QV_USB_PORTS_FILE"); f && *f) return f;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/qvsettings/usb-ports.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/qvsettings/usb-ports.ini";
}

std::string UsbPortNameForUri(const std::string& uri) {
  std::string path = UsbPortRegistryPath();
  auto text = ReadWholeFile(path);
  TRegistry reg = ParseRegistry(text ? *text : std::string());
  if (int n = Lookup(reg, uri)) return PortName(n);

  std::lock_guard lock(g_RegistryLock);
  // A URI with a line break cannot be kept in the file; such a URI is no
  // valid URI and stays in this process only.
  int n = uri.find_first_of("\r\n") == std::string::npos ? AddToRegistryFile(path, uri) : kNoNumber;
  if (n != kNoNumber) return PortName(n);
  auto it = g_Fallback.find(uri);
  if (it != g_Fallback.end()) return PortName(it->second);
  const int next = reg.Next(g_Fallback);
  g_Fallback.emplace(uri, next);
  return PortName(next);
}

std::string MakeUsbDeviceUri(std::string_view deviceId, std::string_view serial, int interfaceNo) {
  TFields fields = ParseDeviceId(deviceId);
  const std::string* mfgField = Field(fields, "MANUFACTURER");
  if (!mfgField) mfgField = Field(fields, "MFG");
  const std::string* mdlField = Field(fields, "MODEL");
  if (!mdlField) mdlField = Field(fields, "MDL");

  std::string mfg;
  std::string mdl;
  const std::string* des = nullptr;
  if (mfgField) {
    mfg = *mfgField;
    if (EqualsNoCase(mfg, "Hewlett-Packard"))
      mfg = "HP";
    else if (EqualsNoCase(mfg, "Lexmark International"))
      mfg = "Lexmark";
  } else {
    // No manufacturer: the first word of the model, else of the description.
    // (CUPS first normalises well-known brand spellings; a plain first word
    // is what it keeps for any other name.)
    if (!mdlField) {
      des = Field(fields, "DESCRIPTION");
      if (!des) des = Field(fields, "DES");
    }
    const std::string* from = mdlField ? mdlField : des;
    mfg = from ? *from : std::string("Unknown");
    if (auto blank = mfg.find(' '); blank != std::string::npos) mfg.resize(blank);
  }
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

  std::string sn(serial);
  std::string options;
  if (!sn.empty())
    options = "?serial=" + sn + (interfaceNo > 0 ? "&interface=" + std::to_string(interfaceNo) : "");
  else if (interfaceNo > 0)
    options = "?interface=" + std::to_string(interfaceNo);

  // CUPS's own buffer is 1024 bytes, which a device ID full of characters
  // that need encoding overflows (every such printer would get the same
  // empty URI). Each field is at most 255 bytes, three times that encoded,
  // so this buffer holds any URI; a URI that still cannot be made is empty.
  char uri[8192];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "usb", nullptr, mfg.c_str(), 0, "/%s%s",
                       mdl.c_str(), options.c_str()) != HTTP_URI_STATUS_OK)
    return std::string();
  // A manufacturer with "%" and ":" is taken for an address in brackets and
  // copied nearly as it is: control characters left in it are encoded here,
  // so that the URI stays one line (and can be kept in the port file).
  std::string out;
  for (const char* p = uri; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace qv
