// Start-up: the command line into the shared state, the menu found (from the
// driver or fetched from the printer) and loaded, and the run mode chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The windows of the interactive run modes. The program's entry point
// provides them when a display is available.
class IRunModeWindows {
 public:
  virtual ~IRunModeWindows() = default;
  // Run mode 1: the item dialog as the main window, with the group and card
  // dialogs it may open; returns the exit status once it has closed.
  virtual int RunItemDialogs() = 0;
  // Every other page code, and no arguments at all: the main window.
  virtual int RunMainWindow() = 0;
};

// Runs the program for the arguments after the program name; returns the
// exit status: 0 when the run mode did its work, 1 when it failed. Without
// `windows` the interactive run modes end with a message on how to get a
// report instead.
int StartUp(const std::vector<std::string>& args, IRunModeWindows* windows = nullptr);

// The run mode a command line selects: the low byte of its page code (100
// when there is none).
std::uint8_t RunModeOf(const std::vector<std::string>& args);

// A command-line number: decimal, or hexadecimal after "$", "x"/"X" or
// "0x"/"0X"; 0 for text that is no number.
int CommandLineInteger(const std::string& text);

}  // namespace qv
