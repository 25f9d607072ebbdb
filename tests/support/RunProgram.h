// Runs a program to its end without a shell and collects what it printed
// (see ChildProcess.h: a sanitizer's report in it fails the running test).
#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <string>
#include <vector>

namespace qv::test {

struct ProgramResult {
  int ExitCode = -1;  // the exit status; 128 + signal number when killed by a signal
  std::string Out;    // standard output, and standard error unless kept apart
  std::string Err;    // standard error, when kept apart
};

struct RunOptions {
  std::string stdinFile;     // empty: /dev/null
  bool separateErr = false;  // standard error into Err rather than Out
  std::chrono::seconds limit{60};
};

// Runs argv[0] (found with FindProgram) with the arguments that follow and
// the process's environment. Throws std::runtime_error when the program
// cannot be found or started, or when it has not ended within the limit
// (it is then killed).
ProgramResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options);
inline ProgramResult RunProgram(const std::vector<std::string>& argv,
                                std::chrono::seconds limit = std::chrono::seconds(60)) {
  RunOptions options;
  options.limit = limit;
  return RunProgram(argv, options);
}

}  // namespace qv::test
