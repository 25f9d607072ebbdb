// A locale the machine need not have installed: compiled from the system's
// locale sources into a private directory, for use with LOCPATH.
#pragma once

#include <string>

namespace qv::test {

// Compiles `name` (such as "de_DE") in UTF-8 into `dir`/<name>.UTF-8 with
// localedef (Debian package "locales"); true when it is there afterwards.
// With LOCPATH=dir, "<name>.UTF-8" can then be set as a locale.
bool CompileLocale(const std::string& dir, const std::string& name);

}  // namespace qv::test
