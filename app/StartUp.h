// Start-up: the command line into the shared state, the menu found (from the
// driver or fetched from the printer) and loaded, and the run mode chosen.
#pragma once

#include <string>
#include <vector>

namespace qv {

// Runs the program for the arguments after the program name; returns the
// exit status: 0 when the run mode did its work, 1 when it failed.
int StartUp(const std::vector<std::string>& args);

// A command-line number: decimal, or hexadecimal after "$", "x"/"X" or
// "0x"/"0X"; 0 for text that is no number.
int CommandLineInteger(const std::string& text);

}  // namespace qv
