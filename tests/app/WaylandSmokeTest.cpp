// qvsettings on a Wayland desktop: weston's headless backend as the
// compositor, Qt's Wayland platform, and the virtual printer (qvprinter-sim as
// a virtual USB printer behind a queue "QA-210" of a private CUPS server).
// The main window must come up on the compositor's output, the values be
// read from the printer, and nothing be printed on standard error.
//
// The compositor and Qt's Wayland platform plugin come from the packages
// weston and qt6-wayland (scripts/install-deps.sh). Without them the test is
// skipped, except in CI, where it fails.
#include "ChildProcess.h"
#include "CupsServer.h"
#include "PortNames.h"
#include "RootOnly.h"
#include "ScopedEnv.h"
#include "SimHarness.h"

#include <QLibraryInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using qv::test::ChildOptions;
using qv::test::ChildOutput;
using qv::test::ChildProcess;
using qv::test::ScopedEnv;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kDeviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;";
constexpr const char* kSocketName = "qvsettings-test";
// Reading the base page: the count and the codes 21 to 2F.
constexpr const char* kBasePageRead = "1B 1D 1E 05 03 0F 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 1B 1D 1F";

// The whole file ("" when it is missing).
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What is missing for the test: "" when weston and Qt's Wayland platform
// plugin are both there.
std::string MissingParts() {
  std::string missing;
  if (qv::test::FindProgram("weston").empty()) missing = "the compositor weston (package weston)";
  const fs::path plugin =
      fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms" / "libqwayland-generic.so";
  if (!fs::exists(plugin))
    missing += (missing.empty() ? "" : " and ") + std::string("Qt's Wayland platform plugin ") + plugin.string() +
               " (package qt6-wayland)";
  return missing;
}

// What the compositor's protocol log (scope "proto") says of the program's
// windows: the requests and events of every client, each client named by its
// address, so the shell's own helper programs are told apart.
struct Windows {
  bool titled = false;  // a top-level window was given the main window's title
  bool shown = false;   // ... and its surface entered the output
};

Windows ReadProtocolLog(const std::string& log, const std::string& title) {
  static const std::regex line(R"re(\[proto\] client (\S+) (rq|ev) (\w+)@(\d+)\.(\w+)\((.*)\)\s*$)re");
  static const std::regex xdgSurface(R"re(new id xdg_surface@(\d+), wl_surface@(\d+))re");
  static const std::regex toplevel(R"re(new id xdg_toplevel@(\d+))re");
  using Key = std::pair<std::string, std::string>;  // client, object number
  std::map<Key, std::string> surfaceOfXdgSurface, surfaceOfToplevel;
  std::optional<Key> mainSurface;
  Windows windows;
  std::istringstream in(log);
  for (std::string text; std::getline(in, text);) {
    std::smatch m, arg;
    if (!std::regex_search(text, m, line)) continue;
    const std::string client = m[1], kind = m[2], object = m[3], number = m[4], message = m[5], args = m[6];
    if (kind == "rq" && message == "get_xdg_surface" && std::regex_search(args, arg, xdgSurface)) {
      surfaceOfXdgSurface[{client, arg[1]}] = arg[2];
    } else if (kind == "rq" && object == "xdg_surface" && message == "get_toplevel" &&
               std::regex_search(args, arg, toplevel)) {
      surfaceOfToplevel[{client, arg[1]}] = surfaceOfXdgSurface[{client, number}];
    } else if (kind == "rq" && object == "xdg_toplevel" && message == "set_title" && args == "\"" + title + "\"") {
      windows.titled = true;
      mainSurface = Key{client, surfaceOfToplevel[{client, number}]};
    } else if (kind == "ev" && object == "wl_surface" && message == "enter" && mainSurface &&
               *mainSurface == Key{client, number}) {
      windows.shown = true;
    }
  }
  return windows;
}

class Wayland : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingParts();
    if (!missing.empty()) {
      if (qv::test::InContinuousIntegration())
        FAIL() << "CI must run the Wayland test, but it lacks " << missing << " (scripts/install-deps.sh installs it)";
      GTEST_SKIP() << "no Wayland test without " << missing << " (scripts/install-deps.sh installs it)";
    }
    root = dir.Path();
    // The session's runtime folder, private as a desktop's is: the
    // compositor's socket and the program's working directory live there.
    run = root + "/run";
    ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
    socket = root + "/printer.sock";
    simLog = root + "/sim.log";
    std::ofstream(root + "/virtual.ini") << "[QA210]\nSocket=" << socket << "\nDeviceID=" << kDeviceId << "\n";
    fs::create_directories(root + "/drivers/3");
    fs::copy_file(QV_SAMPLE_MENU, root + "/drivers/3/QA-210_Settings.Dat");

    env.emplace_back("XDG_RUNTIME_DIR", run);
    env.emplace_back("WAYLAND_DISPLAY", kSocketName);
    env.emplace_back("QT_QPA_PLATFORM", "wayland");
    // Nothing of the caller's desktop: no X display to fall back to, Qt's
    // own settings as a fresh session has them.
    for (const char* name : {"DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                             "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_LOGGING_RULES",
                             "QT_WAYLAND_SHELL_INTEGRATION", "QT_WAYLAND_DECORATION", "QV_DEBUG_MARKER"})
      env.emplace_back(name, std::nullopt);
    env.emplace_back("QV_DRIVER_DIR", root + "/drivers");
    env.emplace_back("QV_USB_PORTS_FILE", root + "/usb-ports.ini");
    env.emplace_back("VXR_RW_VIRTUAL", root + "/virtual.ini");
    env.emplace_back("LANG", "en_US.UTF-8");
    env.emplace_back("LC_ALL", std::nullopt);
    env.emplace_back("LC_MESSAGES", std::nullopt);
    env.emplace_back("LANGUAGE", std::nullopt);

    cups = &qv::test::CupsServer::Shared();
    cups->AddQueue("QA-210", qv::MakeUsbDeviceUri(kDeviceId, "VQ0001"));
    queued = true;
    ASSERT_TRUE(sim.Start({"--socket", socket, "--menu", QV_SAMPLE_MENU, "--log", simLog})) << sim.Error();
    StartCompositor();
  }
  void TearDown() override {
    program.reset();
    if (compositor && !compositor->Poll()) {
      compositor->Signal(SIGTERM);
      if (!compositor->Wait(Clock::now() + std::chrono::seconds(10))) compositor->Kill();
    }
    compositor.reset();
    if (queued) cups->RemoveQueue("QA-210");
    while (!env.empty()) env.pop_back();
  }

  // weston with the headless backend and its default desktop shell, logging
  // its own messages and the protocol of every client into weston.log.
  void StartCompositor() {
    westonLog = root + "/weston.log";
    ChildOptions options;
    options.out = ChildOutput::File;
    options.outputFile = root + "/weston.out";
    options.err = ChildOutput::ToOut;
    options.endWithThisThread = true;
    compositor = std::make_unique<ChildProcess>(
        std::vector<std::string>{"weston", "--backend=headless-backend.so", std::string("--socket=") + kSocketName,
                                 "--no-config", "--idle-time=0", "--logger-scopes=log,proto", "--log=" + westonLog},
        options);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(run + "/" + kSocketName) && !compositor->Poll() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(run + "/" + kSocketName) && !compositor->Poll())
        << "weston did not start:\n"
        << Slurp(root + "/weston.out") << Slurp(westonLog);
  }

  std::string CompositorLogs() { return Slurp(root + "/weston.out") + Slurp(westonLog); }

  qv::test::TempDir dir;
  std::string root, run, socket, simLog, westonLog;
  qv::test::CupsServer* cups = nullptr;
  bool queued = false;
  std::list<ScopedEnv> env;  // restored last first
  simtest::SimProcess sim;
  std::unique_ptr<ChildProcess> compositor;
  std::unique_ptr<ChildProcess> program;
};

TEST_F(Wayland, MainWindowComesUpReadsThePrinterAndPrintsNoError) {
  program = std::make_unique<ChildProcess>(std::vector<std::string>{QV_PROGRAM, "QA-210"});
  const std::string title = "QA-210 Setup of parameter";
  Windows windows;
  bool read = false;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && !program->Poll()) {
    program->Read(Clock::now() + std::chrono::milliseconds(100), [] { return false; });
    windows = ReadProtocolLog(Slurp(westonLog), title);
    read = Slurp(simLog).find(kBasePageRead) != std::string::npos;
    if (windows.shown && read) break;
  }
  ASSERT_FALSE(program->Poll()) << "the program ended (" << *program->Poll() << "):\n"
                                << program->Out() << program->Err() << "\n"
                                << CompositorLogs();
  EXPECT_TRUE(windows.titled) << "no window titled \"" << title << "\":\n" << CompositorLogs();
  EXPECT_TRUE(windows.shown) << "the main window never entered the output:\n" << CompositorLogs();
  EXPECT_TRUE(read) << "the printer was not read:\n" << Slurp(simLog);
  // It stays up with its window, as it does for a user, until it is ended.
  program->Read(Clock::now() + std::chrono::seconds(2), [] { return false; });
  ASSERT_FALSE(program->Poll()) << program->Out() << program->Err();
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait(Clock::now() + std::chrono::seconds(10)), 128 + SIGTERM);
  EXPECT_EQ(program->Err(), "");
  EXPECT_EQ(program->Out(), "");
  // The window read the base page once, and only that.
  sim.Stop(SIGTERM);
  EXPECT_EQ(Slurp(simLog), std::string(kBasePageRead) + "\n");
}

}  // namespace
