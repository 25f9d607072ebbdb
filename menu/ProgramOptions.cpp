#include "ProgramOptions.h"

#include "base/Environment.h"
#include "ProfileFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace qv {

namespace {

constexpr const char* kFileName = "qvsettings.ini";
constexpr const char* kFolderAndFile = "/qvsettings/qvsettings.ini";

enum class Presence { None, Directory, Other };

// What is at `path`. A symbolic link counts as what it leads to, so one that
// leads nowhere is nothing. A path that cannot be looked at for another
// reason than its absence (no right to search a folder on the way, a loop of
// links) has something there that cannot be read.
Presence PresenceAt(const std::string& path) {
  if (path.empty()) return Presence::None;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? Presence::None : Presence::Other;
  return S_ISDIR(st.st_mode) ? Presence::Directory : Presence::Other;
}

// An absolute folder without the "/" at its end ("/" itself becomes "").
std::optional<std::string> AbsoluteFolder(std::string folder) {
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void ProgramOptions::LoadFromFile(const std::string& fileName) {
  const Presence presence = PresenceAt(fileName);
  if (presence != Presence::Other) return;
  // A file the profile functions cannot open gives them no keys: each key
  // then has its default.
  const std::optional<ProfileFile> ini = ProfileFile::Load(fileName);
  const ProfileFile none = ProfileFile::FromBytes("");
  LoadSettings(ini ? &*ini : &none);
}

void ProgramOptions::LoadSettings(const ProfileFile* ini) {
  if (!ini) return;
  SettingsLocalPorts = ini->ReadString("Settings", "LocalPorts", "LPT1  COM1  _USB");
  SettingsDefaultScheme = ini->ReadString("Settings", "DefaultScheme", "Scheme\\QA-210_Settings.Dat");
}

bool ProgramOptions::SaveToFile(const std::string& fileName) const {
  return WriteProfileStrings(fileName, "Settings",
                             {{"LocalPorts", SettingsLocalPorts}, {"DefaultScheme", SettingsDefaultScheme}});
}

std::vector<std::string> ProgramOptions::OptionsFilePlaces(const std::string& programDir) {
  std::vector<std::string> places;
  const std::string besideProgram = programDir.empty() ? std::string(".") : programDir;
  places.push_back((besideProgram == "/" ? std::string() : besideProgram) + "/" + kFileName);

  std::optional<std::string> configHome;
  if (auto value = EnvironmentValue("XDG_CONFIG_HOME")) configHome = AbsoluteFolder(*value);
  if (!configHome)
    if (auto home = EnvironmentValue("HOME"))
      if (auto folder = AbsoluteFolder(*home)) configHome = *folder + "/.config";
  if (configHome) places.push_back(*configHome + kFolderAndFile);

  std::vector<std::string> configDirs;
  if (auto value = EnvironmentValue("XDG_CONFIG_DIRS")) {
    std::string::size_type start = 0;
    for (;;) {
      const std::string::size_type colon = value->find(':', start);
      if (auto folder = AbsoluteFolder(value->substr(start, colon - start))) configDirs.push_back(*folder);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  // Unset, empty or without any absolute folder: the system's folder.
  if (configDirs.empty()) configDirs.push_back("/etc/xdg");
  for (const std::string& folder : configDirs) places.push_back(folder + kFolderAndFile);
  return places;
}

std::string ProgramOptions::OptionsFileName(const std::string& programDir) {
  for (const std::string& place : OptionsFilePlaces(programDir))
    if (PresenceAt(place) != Presence::None) return place;
  return {};
}

std::string ProgramOptions::ProgramDirectory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace qv
