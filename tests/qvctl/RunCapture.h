// Runs a program to its end without a shell, keeping standard output and
// standard error apart (qvctl's data and its messages).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qvctltest {

struct Captured {
  int ExitCode = -1;  // 128 + signal number when killed by a signal
  std::string Out;
  std::string Err;
};

// Standard input from `stdinFile` (/dev/null when empty). Throws
// std::runtime_error when the program cannot be started or has not ended
// within `limit` (it is killed then).
Captured RunCapture(const std::vector<std::string>& argv, const std::string& stdinFile = {},
                    std::chrono::seconds limit = std::chrono::seconds(90));

}  // namespace qvctltest
