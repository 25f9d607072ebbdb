// The commands of qvctl and its command line.
#pragma once

#include <string>
#include <vector>

namespace qv::ctl {

enum ExitStatus : int {
  kExitOk = 0,
  kExitError = 1,
  kExitUsage = 2,
  kExitDiffers = 3,  // diff: a printer differs; set/restore: a value not confirmed
};

// Runs the command line after the program name; returns the exit status.
// Data goes to standard output, messages to standard error.
int RunQvctl(const std::vector<std::string>& args);

}  // namespace qv::ctl
