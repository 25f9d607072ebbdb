// The program's own options, kept in qvsettings.ini beside the program:
// the local ports the main window offers and the name of a default scheme.
#pragma once

#include <string>

namespace qv {

class ProfileFile;

class ProgramOptions {
 public:
  std::string SettingsLocalPorts;     // [Settings] LocalPorts
  std::string SettingsDefaultScheme;  // [Settings] DefaultScheme

  // Loads the file when it exists; otherwise both options stay as they are
  // (empty on a new object).
  void LoadFromFile(const std::string& fileName);
  // Both keys, with "LPT1  COM1  _USB" and "Scheme\QA-210_Settings.Dat" for a
  // key that is missing (an empty value stays empty).
  void LoadSettings(const ProfileFile* ini);
  // Writes both keys into [Settings]; false when the file cannot be written.
  bool SaveToFile(const std::string& fileName) const;

  // The options file: the program's own path with ".ini" for its extension.
  static std::string OptionsFileName();
};

}  // namespace qv
