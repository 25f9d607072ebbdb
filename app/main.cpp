// qvsettings: reads and changes the internal settings of Quorvant printers.
//   qvsettings [PRINTER [PAGE [ITEM [IGNORED]]]]
//   qvsettings --choose | --help | --version
// PAGE 101 writes the current values report of the base page and ends; 102
// fetches the menu from the printer and ends; 1 opens the item dialog for
// ITEM alone; any other page code (and no arguments) opens the main window.
// --choose offers the printers whose driver has a menu here and opens the
// main window for the one chosen (the desktop menu entry starts this).
#include "FrontEnd.h"
#include "GlobalStrings.h"
#include "MenuModel.h"
#include "StartUp.h"
#include "base/Environment.h"
#ifndef QV_NO_WINDOWS
#include "RunModeWindows.h"
#include "UiSupport.h"
#include "WindowsApplication.h"
#endif

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

namespace {

bool HasEnv(const char* name) { return qv::EnvironmentValue(name).has_value(); }

// The windows are only tried where the environment names a display; one
// that cannot be reached ends the program with a message (see
// OpenWindowsApplication).
bool DisplayAvailable() {
  return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY") || HasEnv("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    qv::LoadGlobalStrings("RESSTRING");
  } catch (const std::exception& e) {
    std::cerr << "qvsettings: " << e.what() << std::endl;
    return 1;
  }
  const qv::CommandLine line = qv::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.Action) {
    case qv::ProgramAction::Help:
      std::cout << qv::UsageText() << std::flush;
      return 0;
    case qv::ProgramAction::Version:
      std::cout << qv::VersionText() << std::endl;
      return 0;
    case qv::ProgramAction::Wrong:
      std::cerr << "qvsettings: " << line.Wrong << "\nTry 'qvsettings --help'." << std::endl;
      return 2;
    default:
      break;
  }
  const std::vector<std::string>& args = line.Args;
  const bool choose = line.Action == qv::ProgramAction::Choose;
  const std::uint8_t mode = qv::RunModeOf(args);
  const bool headless =
      (!choose && !args.empty() && (mode == qv::kPageBaseReport || mode == qv::kModeFetchMenu)) ||
      !DisplayAvailable();
  qv::IRunModeWindows* runModeWindows = nullptr;
#ifndef QV_NO_WINDOWS
  std::unique_ptr<qv::ui::Application> app;
  std::unique_ptr<qv::ui::RunModeWindows> windows;
  if (!headless) {
    app = qv::ui::OpenWindowsApplication(argc, argv);
    qv::ui::InstallQtTranslations(*app);
    windows = std::make_unique<qv::ui::RunModeWindows>(app->FrontEnd());
    runModeWindows = windows.get();
  }
#else
  (void)headless;
#endif
  try {
    return choose ? qv::StartChooser(runModeWindows) : qv::StartUp(args, runModeWindows);
  } catch (const std::exception& e) {
    qv::ConsoleFrontEnd console;
    qv::IFrontEnd& frontEnd = runModeWindows ? runModeWindows->FrontEnd() : console;
    frontEnd.ShowMessage(qv::MessageKind::Error, qv::g_GlobalString.ErrorTitle, e.what());
    return 1;
  }
}
