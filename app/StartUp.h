// Start-up: the command line into the shared state, the menu found (from the
// driver or fetched from the printer) and loaded, and the run mode chosen.
#pragma once

#include "DriverSettings.h"
#include "FrontEnd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class PrinterSession;

// The windows of the interactive run modes. The program's entry point
// provides them when a display is available.
class IRunModeWindows {
 public:
  virtual ~IRunModeWindows() = default;
  // The front end the sessions of the windows use (message boxes, a wait
  // that keeps the windows alive, the waiting window).
  virtual IFrontEnd& FrontEnd() = 0;
  // Run mode 1: the item dialog for item `item` of the base page as the main
  // window, with the group and card dialogs it may open; returns the exit
  // status once it has closed.
  virtual int RunItemDialogs(PrinterSession& session, std::int32_t item) = 0;
  // Every other page code, and no arguments at all (a session without a
  // printer): the main window on page `startPage`.
  virtual int RunMainWindow(PrinterSession& session, std::uint8_t startPage) = 0;
  // The chooser of "qvsettings --choose" for several printers, or none: true
  // with `chosen` set when the user picked one, false when the user closed it
  // (with none listed, after saying how to make a queue).
  virtual bool ChoosePrinter(const std::vector<MenuPrinter>& printers, std::string& chosen) = 0;
  // Start-up's own work with the printer before any window (the menu found,
  // or fetched with its waiting window up): returns once `work` has run. The
  // windows run it beside their event loop, so that the waiting window
  // paints and messages can be answered.
  virtual void RunBeforeWindows(const std::function<void()>& work) { work(); }
};

// What the command line asks for. Only the first argument can be an option:
// "--help" or "-h", "--version" and "--choose" (each alone), or "--", after
// which the arguments are start-up's even when the first begins with "-".
// Any other first argument that begins with "-" is wrong; the other
// arguments are start-up's unchanged.
enum class ProgramAction { Run, Help, Version, Choose, Wrong };
struct CommandLine {
  ProgramAction Action = ProgramAction::Run;
  std::vector<std::string> Args;  // Run: the arguments for StartUp
  std::string Wrong;              // Wrong: what is wrong, in English
};
CommandLine ReadCommandLine(const std::vector<std::string>& args);

// The usage in the session's language (from the text table), lines ended
// by "\n", and the version line "qvsettings 0.1".
std::string UsageText();
std::string VersionText();

// "qvsettings --choose": the printers whose driver has a menu here; with
// exactly one the main window opens for it at once, otherwise the windows'
// chooser offers them and the main window opens for the one chosen. The exit
// status as StartUp's; 0 when the chooser is closed without a choice.
int StartChooser(IRunModeWindows* windows);

// Runs the program for the arguments after the program name; returns the
// exit status: 0 when the run mode did its work, 1 when it failed. Without
// `windows` the interactive run modes end with a message on how to get a
// report instead, and messages go to standard error.
int StartUp(const std::vector<std::string>& args, IRunModeWindows* windows = nullptr);

// Why the windows cannot be shown, in the session's language, with a line
// for each display they were tried on as the environment names them
// (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY), and how to work without
// windows (run mode 101, qvctl). Lines ended by "\n".
std::string NoDisplayText();

// The run mode a command line selects: the low byte of its page code (100
// when there is none).
std::uint8_t RunModeOf(const std::vector<std::string>& args);

// A command-line number: decimal, or hexadecimal after "$", "x"/"X" or
// "0x"/"0X"; 0 for text that is no number.
int CommandLineInteger(const std::string& text);

}  // namespace qv
