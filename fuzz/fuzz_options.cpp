// The program's options file (qvsettings.ini): both options read from any
// file, written back and read again unchanged.
#include "FuzzFiles.h"
#include "ProgramOptions.h"

#include <cstdint>
#include <string>

namespace {

// No control characters: a value that a writer must not refuse.
bool Plain(const std::string& v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A value that the profile rules give back as written: plain, no blanks or
// matching quotes at its ends (which the reader drops).
bool KeepsAsWritten(const std::string& v) {
  if (!Plain(v)) return false;
  if (v.empty()) return true;
  if (v.front() == ' ' || v.back() == ' ') return false;
  return !(v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetSessionLocale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qvfuzz::WriteScratchFile("qvsettings.ini", data, size);
  qv::ProgramOptions options;
  options.LoadFromFile(path);

  // A value with control characters may be refused; any other is written.
  if (!options.SaveToFile(path)) {
    QV_FUZZ_CHECK(!Plain(options.SettingsLocalPorts) || !Plain(options.SettingsDefaultScheme));
    return 0;
  }
  qv::ProgramOptions again;
  again.LoadFromFile(path);
  if (KeepsAsWritten(options.SettingsLocalPorts))
    QV_FUZZ_CHECK(again.SettingsLocalPorts == options.SettingsLocalPorts);
  if (KeepsAsWritten(options.SettingsDefaultScheme))
    QV_FUZZ_CHECK(again.SettingsDefaultScheme == options.SettingsDefaultScheme);
  return 0;
}
