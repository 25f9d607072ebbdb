// The program's own options, kept in an INI file qvsettings.ini (section
// "Settings"): the local ports the main window offers and the name of a
// default scheme. The file is looked for beside the program, then in the
// user's configuration folder, then in the system's (OptionsFileName).
#pragma once

#include <string>
#include <vector>

namespace qv {

class ProfileFile;

class ProgramOptions {
 public:
  std::string SettingsLocalPorts;     // [Settings] LocalPorts
  std::string SettingsDefaultScheme;  // [Settings] DefaultScheme

  // Nothing at `fileName`, or a directory there: both options stay as they
  // are (empty on a new object). Anything else is read by the profile rules
  // (a UTF-16LE file as UTF-16LE); a file that cannot be read answers every
  // key with its default, as the profile functions do.
  void LoadFromFile(const std::string& fileName);
  // Both keys, with "LPT1  COM1  _USB" and "Scheme\QA-210_Settings.Dat" for a
  // key that is missing (an empty value stays empty).
  void LoadSettings(const ProfileFile* ini);
  // Writes both keys into [Settings] of that file in one replacement of it;
  // false when the file cannot be written. (Nothing in the program saves
  // the options.)
  bool SaveToFile(const std::string& fileName) const;

  // The places of the options file, in the order they are tried:
  //   1. qvsettings.ini in `programDir` (the program's own folder);
  //   2. $XDG_CONFIG_HOME/qvsettings/qvsettings.ini, $XDG_CONFIG_HOME being
  //      $HOME/.config when unset (no such place when $HOME is unset too);
  //   3. qvsettings/qvsettings.ini in each folder of $XDG_CONFIG_DIRS
  //      (separated by ":"; /etc/xdg when unset).
  // A folder that is not an absolute path is left out, as the XDG base
  // directory rules say.
  static std::vector<std::string> OptionsFilePlaces(const std::string& programDir);
  // The options file: the first of those places where anything exists (a
  // directory, or a file that cannot be read, is the options file all the
  // same, and no later place is tried). Empty when there is none. Files are
  // never merged.
  static std::string OptionsFileName(const std::string& programDir);
  static std::string OptionsFileName() { return OptionsFileName(ProgramDirectory()); }
  // The folder of the running program (/proc/self/exe); "." when unknown.
  static std::string ProgramDirectory();
};

}  // namespace qv
