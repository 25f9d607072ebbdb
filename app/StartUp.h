// Start-up: the command line into the shared state, the menu found (from the
// driver or fetched from the printer) and loaded, and the run mode chosen.
#pragma once

#include <cstdint>
#include <optional>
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

class TSchemeOptions2;

// Finds the menu of printer (queue) `printerName` and loads it into `model`,
// as every run mode does at start: the working directory and the
// per-printer file names (g_strTempDir, g_strPrinterIni), the driver's menu
// file, and for menu version 1 the menu fetched from the printer when the
// working directory holds none yet (g_bMenuDownloaded). Sets g_strPrinterName,
// g_strMenuFile and g_strActiveMenuFile. nullopt when the menu was loaded;
// otherwise the message for the user. A menu that asks for the impossible
// throws EQvError, as LoadPrinterMenu does.
std::optional<std::string> OpenPrinterMenu(const std::string& printerName, TSchemeOptions2& model);

// The run mode a command line selects: the low byte of its page code (100
// when there is none).
std::uint8_t RunModeOf(const std::vector<std::string>& args);

// A command-line number: decimal, or hexadecimal after "$", "x"/"X" or
// "0x"/"0X"; 0 for text that is no number.
int CommandLineInteger(const std::string& text);

}  // namespace qv
