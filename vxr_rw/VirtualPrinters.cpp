#include "VirtualPrinters.h"

#include "FileUtil.h"
#include "ProfileFile.h"

namespace vxr {
namespace {

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> SectionNamesInOrder(std::string_view bytes) {
  return qv::TProfileFile::FromBytes(bytes).SectionNames();
}

std::vector<TVirtualPrinter> LoadVirtualPrinters(const std::string& iniPath) {
  std::vector<TVirtualPrinter> printers;
  auto bytes = qv::ReadWholeFile(iniPath);
  if (!bytes) return printers;
  auto ini = qv::TProfileFile::FromBytes(*bytes);
  for (const auto& section : ini.SectionNames()) {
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
