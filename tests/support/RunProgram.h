// Runs a program to its end without a shell and collects what it printed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qv::test {

struct ProgramResult {
  int ExitCode = -1;   // the exit status; 128 + signal number when killed by a signal
  std::string Output;  // standard output and standard error, interleaved
};

// The full path of a program: a name with "/" is used as it is; any other is
// searched in PATH and then in /usr/sbin, /sbin, /usr/bin and /bin (CUPS keeps
// its administration programs in sbin, which a plain user's PATH may lack).
// Empty when not found.
std::string FindProgram(const std::string& name);

// Runs argv[0] (found with FindProgram) with the arguments that follow, the
// process's environment and standard input from /dev/null. Throws
// std::runtime_error when the program cannot be found or started, or when it
// has not ended within `limit` (it is then killed).
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace qv::test
