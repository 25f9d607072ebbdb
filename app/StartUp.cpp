/*
 * Turns the program's arguments into one run and its exit status. ReadCommandLine sorts out the
 * options; the arguments left go to StartUp, which opens a session for the printer, has it open
 * the menu and lets RunMode pick the report, the fetch or a window. StartChooser settles on one
 * printer name and ends in the same StartUp. A null windows pointer means no display throughout:
 * work is then called directly, and the modes that need a window fail with the text of
 * NoDisplayText.
 */
#include "StartUp.h"

#include "DriverSettings.h"
#include "Spooler.h"
#include "base/Environment.h"
#include "base/FileUtil.h"
#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "ProfileFile.h"
#include "MenuModel.h"

#include <memory>
#include <optional>

namespace qv {
namespace {

// Returns the failure status, so that a caller can report and leave in one statement.
int ShowError(IFrontEnd& frontEnd, const std::string& text) {
  frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.ErrorTitle, text);
  return 1;
}

// The communication error with the reason why no menu could be loaded.
std::string NoMenu(const std::string& reason) { return g_GlobalString.ReadPrinterFailRetry + "\n\n" + reason; }

std::string FetchFailure(const PrinterSession& session) {
  return session.LastMenuFetchFailure() == PrinterSession::MenuFetchFailure::NoAnswer
             ? g_GlobalString.StartPrinterSilent
             : g_GlobalString.StartNoMenuInReply;
}

int NoWindows(IFrontEnd& frontEnd) { return ShowError(frontEnd, NoDisplayText()); }

// The Wayland socket a client connects to for WAYLAND_DISPLAY `name`: a name
// that is no path lies in the runtime directory.
std::string WaylandSocket(const std::string& name) {
  // The name must not be empty here: EnvironmentValue yields no empty value, and the caller falls
  // back to "wayland-0". With XDG_RUNTIME_DIR "/run/user/1000" that gives
  // "/run/user/1000/wayland-0".
  if (name.front() == '/') return name;
  const std::optional<std::string> runtime = EnvironmentValue("XDG_RUNTIME_DIR");
  return runtime ? *runtime + "/" + name : name;
}

// The run mode of an opened session.
int RunMode(PrinterSession& session, std::uint8_t mode, std::int32_t item, IRunModeWindows* windows) {
  IFrontEnd& frontEnd = session.FrontEnd();
  switch (mode) {
    case kPageBaseReport:
      if (session.WriteValuesReport(kPageBaseReport)) return 0;
      frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.ErrorTitle,
                           "qvsettings: no report was written: the printer \"" + session.PrinterName() +
                               "\" could not be read");
      return 1;
    case kModeFetchMenu:
      // With menu version 0 the menu is the driver's own: nothing to fetch.
      if (!session.MenuDownloaded() && session.Model().GlobalInfos().MenuVersion == 1) {
        const auto fetch = [&session] { session.FetchMenu(); };
        windows ? windows->RunBeforeWindows(fetch) : fetch();
      }
      // The fetch hands no result back; the mode succeeds when the active menu file exists,
      // whether it was fetched just now or was there before.
      if (!FileExists(session.ActiveMenuFile())) return ShowError(frontEnd, NoMenu(FetchFailure(session)));
      return 0;
    case kPageBaseItemDialog:
      return windows ? windows->RunItemDialogs(session, item) : NoWindows(frontEnd);
    default:
      return windows ? windows->RunMainWindow(session, mode) : NoWindows(frontEnd);
  }
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // The order of the tests matters: the first character is read only once the list and its first
  // entry are known not to be empty.
  if (args.empty() || args[0].empty() || args[0][0] != '-') {
    line.Args = args;
    return line;
  }
  const std::string& first = args[0];
  if (first == "--") {
    line.Args.assign(args.begin() + 1, args.end());
    return line;
  }
  const ProgramAction action = first == "--help" || first == "-h" ? ProgramAction::Help
                                : first == "--version"             ? ProgramAction::Version
                                : first == "--choose"              ? ProgramAction::Choose
                                                                   : ProgramAction::Wrong;
  if (action == ProgramAction::Wrong) {
    line.Action = action;
    line.Wrong = "unknown option \"" + first + "\" (a printer name that begins with \"-\" follows \"--\")";
  } else if (args.size() > 1) {
    line.Action = ProgramAction::Wrong;
    line.Wrong = "\"" + first + "\" takes no further arguments";
  } else {
    line.Action = action;
  }
  return line;
}

std::string UsageText() {
  std::string text;
  // Dropping "\r" turns a "\r\n" of the text table into the "\n" a terminal expects.
  for (char c : g_GlobalString.CommandLineHelp)
    if (c != '\r') text += c;
  return text + "\n";
}

std::string VersionText() { return std::string("qvsettings ") + QV_VERSION + "\nLicense: Apache-2.0"; }

std::string NoDisplayText() {
  // Qt takes the platforms QT_QPA_PLATFORM names, in their order; without it
  // the X display, and on a Wayland session the Wayland socket first.
  const std::string platforms = EnvironmentValue("QT_QPA_PLATFORM").value_or("");
  const std::optional<std::string> display = EnvironmentValue("DISPLAY");
  const std::optional<std::string> wayland = EnvironmentValue("WAYLAND_DISPLAY");
  const bool x11 = platforms.empty() || platforms.find("xcb") != std::string::npos;
  // With QT_QPA_PLATFORM unset, DISPLAY ":0" and WAYLAND_DISPLAY "wayland-1", both flags are true
  // and two lines are listed. With "offscreen" neither is, and the platform's own line is used.
  const bool onWayland = platforms.find("wayland") != std::string::npos || (platforms.empty() && wayland);
  std::string lines;
  // The separator goes before the second and later lines, so the list ends without a line break;
  // its "\r" is removed in the last loop.
  auto add = [&lines](const std::string& line) { lines += (lines.empty() ? "  " : "\r\n  ") + line; };
  if (x11) add(display ? FormatText(g_GlobalString.NoDisplayX11, *display) : g_GlobalString.NoDisplayX11Unset);
  if (onWayland) add(FormatText(g_GlobalString.NoDisplayWayland, WaylandSocket(wayland.value_or("wayland-0"))));
  if (!x11 && !onWayland) add(FormatText(g_GlobalString.NoDisplayPlatform, platforms));
  std::string text;
  for (char c : FormatText(g_GlobalString.NoDisplay, lines))
    if (c != '\r') text += c;
  return text;
}

int StartChooser(IRunModeWindows* windows) {
  if (!windows) {
    ConsoleFrontEnd console;
    return NoWindows(console);
  }
  const std::vector<MenuPrinter> printers = PrintersWithDriverMenu(GetSpooler());
  std::string chosen;
  if (printers.size() == 1) {
    chosen = printers[0].Name;
  } else if (!windows->ChoosePrinter(printers, chosen)) {
    return 0;
  }
  return StartUp({chosen}, windows);
}

// As a page code, text such as "abc" therefore selects page 0, not the default 100, which applies
// only when the argument is missing.
int CommandLineInteger(const std::string& text) { return ParseProfileInteger(text).value_or(0); }

// The mask keeps the low byte: 357 is 0x165, so it selects 0x65, which is 101, the report.
std::uint8_t RunModeOf(const std::vector<std::string>& args) {
  return args.size() >= 2 ? static_cast<std::uint8_t>(CommandLineInteger(args[1]) & 0xFF)
                          : static_cast<std::uint8_t>(kPageBase);
}

int StartUp(const std::vector<std::string>& args, IRunModeWindows* windows) {
  // Declared before the sessions, so that the front end they are given outlives them.
  ConsoleFrontEnd console;
  IFrontEnd& frontEnd = windows ? windows->FrontEnd() : console;
  if (args.empty()) {  // without a printer
    // An empty name stands for no printer; OpenMenu is skipped and the main window opens directly.
    PrinterSession none({}, frontEnd);
    return windows ? windows->RunMainWindow(none, kPageBase) : NoWindows(frontEnd);
  }
  const std::uint8_t mode = RunModeOf(args);
  const std::int32_t item = args.size() >= 3 ? CommandLineInteger(args[2]) : 0;
  PrinterSession session(args[0], frontEnd);
  // Filled through the reference in the lambda and tested after RunBeforeWindows. That call must
  // not return before the work has run, or a failed opening would pass for success.
  std::optional<std::string> why;
  const auto open = [&session, &why] { why = session.OpenMenu(); };
  windows ? windows->RunBeforeWindows(open) : open();
  if (why) return ShowError(frontEnd, *why);
  return RunMode(session, mode, item, windows);
}

}  // namespace qv
