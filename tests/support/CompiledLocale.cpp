#include "CompiledLocale.h"

#include "RunProgram.h"

#include <filesystem>

namespace qv::test {

bool CompileLocale(const std::string& dir, const std::string& name) {
  const std::string target = dir + "/" + name + ".UTF-8";
  std::filesystem::create_directories(dir);
  // localedef warns about the sources (and exits 1) yet writes the locale:
  // what counts is the result.
  if (!FindProgram("localedef").empty()) RunProgram({"localedef", "-i", name, "-f", "UTF-8", target});
  return std::filesystem::exists(target + "/LC_NUMERIC");
}

}  // namespace qv::test
