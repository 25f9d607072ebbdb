// Helpers of the port library tests: the tests' temporary directory and an
// environment variable set for the length of a test, by the names these
// tests know them by.
#pragma once

#include "ScopedEnv.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace vxrtest {

using TempDir = qv::test::TempDir;

// An environment variable for the life of an object.
using EnvVar = qv::test::ScopedEnv;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vxrtest
