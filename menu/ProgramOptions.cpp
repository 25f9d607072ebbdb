#include "ProgramOptions.h"

#include "FileUtil.h"
#include "ProfileFile.h"

#include <unistd.h>

namespace qv {

void ProgramOptions::LoadFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  auto ini = ProfileFile::Load(fileName);
  if (ini) LoadSettings(&*ini);
}

void ProgramOptions::LoadSettings(const ProfileFile* ini) {
  if (!ini) return;
  SettingsLocalPorts = ini->ReadString("Settings", "LocalPorts", "LPT1  COM1  _USB");
  SettingsDefaultScheme = ini->ReadString("Settings", "DefaultScheme", "Scheme\\QA-210_Settings.Dat");
}

bool ProgramOptions::SaveToFile(const std::string& fileName) const {
  return WriteProfileString(fileName, "Settings", "LocalPorts", SettingsLocalPorts) &&
         WriteProfileString(fileName, "Settings", "DefaultScheme", SettingsDefaultScheme);
}

std::string ProgramOptions::OptionsFileName() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "qvsettings.ini";
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + ".ini";
}

}  // namespace qv
