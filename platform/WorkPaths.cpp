#include "WorkPaths.h"

#include "base/Environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv {

std::optional<std::string> MakeWorkingDirectory(std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The runtime directory is the user's own; a temporary directory may be
  // shared by every user, so the name there carries the user's number, and
  // nobody can take it from another user by creating it first.
  std::string base;
  std::string name = "Quorvant Printer";
  if (auto runtime = EnvironmentValue("XDG_RUNTIME_DIR")) {
    base = *runtime;
  } else {
    base = EnvironmentValue("TMPDIR").value_or("/tmp");
    name += "-" + std::to_string(::geteuid());
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/" + name;

  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot create " + dir + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail("cannot use " + dir + ": " + std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return fail(dir + " is a symbolic link; refusing to use it");
  if (!S_ISDIR(st.st_mode)) return fail(dir + " is not a directory");
  if (st.st_uid != ::geteuid()) return fail(dir + " belongs to another user; refusing to use it");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return fail("cannot make " + dir + " private: " + std::strerror(errno));
  return dir;
}

std::optional<std::string> PrinterFileName(const std::string& printerName) {
  if (printerName.empty() || printerName == "." || printerName == "..") return std::nullopt;
  std::string name = printerName;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

}  // namespace qv
