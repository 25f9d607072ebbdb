#include "VirtualPrinters.h"

#include "FileUtil.h"
#include "Locale.h"
#include "ProfileFile.h"

namespace vxr {
namespace {

// The file's text as UTF-8, decoded by the same rules as qv::TProfileFile.
std::string DecodeProfileText(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return qv::Utf16LeToUtf8(bytes.substr(2));
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return qv::SanitizeUtf8(bytes.substr(3));
  return qv::AnsiToUtf8(bytes);
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> SectionNamesInOrder(std::string_view bytes) {
  std::string text = DecodeProfileText(bytes);
  std::vector<std::string> names;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = qv::TrimBlanks(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (line.empty() || line.front() != '[') continue;
    std::size_t close = line.rfind(']');
    std::string_view name = qv::TrimBlanks(close == std::string_view::npos || close == 0
                                               ? line.substr(1)
                                               : line.substr(1, close - 1));
    bool seen = false;
    for (const auto& n : names) seen = seen || qv::EqualsNoCase(n, name);
    if (!seen) names.emplace_back(name);
  }
  return names;
}

std::vector<TVirtualPrinter> LoadVirtualPrinters(const std::string& iniPath) {
  std::vector<TVirtualPrinter> printers;
  auto bytes = qv::ReadWholeFile(iniPath);
  if (!bytes) return printers;
  auto ini = qv::TProfileFile::FromBytes(*bytes);
  for (const auto& section : SectionNamesInOrder(*bytes)) {
    TVirtualPrinter p;
    std::string socket = ini.ReadString(section, "Socket", "");
    p.DeviceId = ini.ReadString(section, "DeviceID", "");
    p.PrintFile = ini.ReadString(section, "PrintFile", socket);
    p.Socket = socket.empty() || socket.front() == '/' ? socket : DirectoryOf(iniPath) + "/" + socket;
    printers.push_back(std::move(p));
  }
  return printers;
}

}  // namespace vxr
