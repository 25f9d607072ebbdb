// qvsettings as a process, end to end: a CUPS queue "QA-210" whose device is a
// virtual USB printer (qvprinter-sim behind libvxr_rw.so), run modes 101 and
// 102, and the files and bytes they leave.
#include "CupsServer.h"
#include "base/FileUtil.h"
#include "PortNames.h"
#include "ProfileFile.h"
#include "RootOnly.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <optional>
#include <regex>

namespace fs = std::filesystem;
using qv::test::CupsServer;
using qv::test::ScopedEnv;

namespace {

constexpr const char* kDeviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;";

std::string Slurp(const std::string& path) { return qv::ReadWholeFile(path).value_or(""); }

void Write(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// The sample menu with one default changed, so that values the printer
// reports can be told from the driver file's.
std::string PrinterMenu() {
  std::string menu = Slurp(QV_SAMPLE_MENU);
  auto at = menu.find("[BaseItem01]");
  auto def = menu.find("Default=0", at);
  menu.replace(def, 9, "Default=1");
  return menu;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    cups = &CupsServer::Shared();
    root = dir.Path();
    run = root + "/run";
    ::mkdir(run.c_str(), 0700);
    work = run + "/Quorvant Printer";
    socket = root + "/printer.sock";
    log = root + "/sim.log";
    simMenu = root + "/printer-menu.Dat";
    Write(simMenu, PrinterMenu());
    DriverMenu(Slurp(QV_SAMPLE_MENU));
    Write(root + "/virtual.ini", "[QA210]\nSocket=" + socket + "\nDeviceID=" + kDeviceId + "\n");
    env.emplace_back("QV_DRIVER_DIR", root + "/drivers");
    env.emplace_back("XDG_RUNTIME_DIR", run);
    env.emplace_back("QV_USB_PORTS_FILE", root + "/usb-ports.ini");
    env.emplace_back("VXR_RW_VIRTUAL", root + "/virtual.ini");
    env.emplace_back("LANG", "en_US.UTF-8");
    env.emplace_back("LC_ALL", std::nullopt);
    env.emplace_back("LC_MESSAGES", std::nullopt);
    queueUri = qv::MakeUsbDeviceUri(kDeviceId, "VQ0001");
    cups->AddQueue("QA-210", queueUri);
  }
  void TearDown() override {
    cups->RemoveQueue("QA-210");
    while (!env.empty()) env.pop_back();
  }

  void DriverMenu(const std::string& text) { Write(root + "/drivers/3/QA-210_Settings.Dat", text); }

  void StartPrinter(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--socket", socket, "--menu", simMenu, "--log", log};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(sim.Start(args)) << sim.Error();
  }
  // What the printer received, one line per connection (stops the printer).
  std::vector<std::string> Received() {
    sim.Stop(SIGTERM);
    std::vector<std::string> lines;
    std::istringstream in(Slurp(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  qv::test::ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), QV_PROGRAM);
    return qv::test::RunProgram(args, std::chrono::seconds(60));
  }
  std::string Ini(const std::string& section, const std::string& key) {
    auto f = qv::ProfileFile::Load(work + "/QA-210.ini");
    return f ? f->ReadString(section, key, "<absent>") : "<no file>";
  }

  qv::test::TempDir dir;
  std::string root, run, work, socket, log, simMenu, queueUri;
  CupsServer* cups = nullptr;
  std::list<ScopedEnv> env;  // restored last first
  simtest::SimProcess sim;
};

// Reading a page: the count and the base page's codes 21 to 2F.
const std::string kBasePageRead =
    "1B 1D 1E 05 03 0F 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 1B 1D 1F";

TEST_F(Program, ReportOfTheBasePage) {
  StartPrinter();
  auto r = Run({"QA-210", "101"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  std::string report = Slurp(work + "/QA-210");
  std::regex header("^\\[CurrentValues\\]\r\nTime = [^\r\n]+\r\n");
  EXPECT_TRUE(std::regex_search(report, header)) << report;
  // The printer's own value, not the driver file's default.
  EXPECT_NE(report.find("\r\n0 = Current :1/8 inch \r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n14 = Current :"), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 17);
  EXPECT_EQ(report.find('\n', report.find("14 = ")) + 1, report.size());
  EXPECT_EQ(Ini("ReadPrinter", "Count"), "1");
  EXPECT_EQ(Ini("ReadPrinter", "Last"), "-1");
  EXPECT_EQ(Received(), std::vector<std::string>{kBasePageRead});
  // Private working directory.
  struct stat st {};
  ASSERT_EQ(::stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Program, ReportInChinese) {
  env.emplace_back("LANG", "zh_CN.UTF-8");
  StartPrinter();
  auto r = Run({"QA-210", "0x65"});  // 101 written in hexadecimal
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  std::string report = Slurp(work + "/QA-210");
  // "当前值：" in code page 936.
  EXPECT_NE(report.find("0 = \xB5\xB1\xC7\xB0\xD6\xB5\xA3\xBA"), std::string::npos);
}

TEST_F(Program, ReadCountGrowsAcrossRuns) {
  StartPrinter();
  ASSERT_EQ(Run({"QA-210", "101"}).ExitCode, 0);
  ASSERT_EQ(Run({"QA-210", "357"}).ExitCode, 0);  // 357 & 0xFF = 101
  EXPECT_EQ(Ini("ReadPrinter", "Count"), "2");
}

TEST_F(Program, OfflineQueueWritesNoReportAndRemovesTheOldOne) {
  StartPrinter();
  Write(work + "/QA-210", "old report");
  cups->StopQueue("QA-210");
  auto r = Run({"QA-210", "101"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_FALSE(fs::exists(work + "/QA-210"));
  EXPECT_TRUE(Received().empty());
}

TEST_F(Program, SilentPrinterWritesNoReport) {
  StartPrinter({"--fault", "no-answer"});
  auto r = Run({"QA-210", "101"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_FALSE(fs::exists(work + "/QA-210"));
  EXPECT_EQ(Ini("ReadPrinter", "Last"), "0");
  EXPECT_EQ(Ini("ReadPrinter", "Count"), "1");
}

TEST_F(Program, ReplyInPiecesWithStrayBytesIsReadWhole) {
  StartPrinter({"--fault", "pieces", "--fault", "stray"});
  auto r = Run({"QA-210", "101"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_NE(Slurp(work + "/QA-210").find("\r\n0 = Current :1/8 inch \r\n"), std::string::npos);
}

// A reply too short to hold a record gives no item a value: the report
// shows none, not the menu's defaults as if the printer held them.
TEST_F(Program, ShortPageReplyGivesNoValues) {
  StartPrinter({"--fault", "short-reply"});
  auto r = Run({"QA-210", "101"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  const std::string report = Slurp(work + "/QA-210");
  EXPECT_EQ(report.find("Current :"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n0 = \r\n"), std::string::npos) << report;
}

// Without a menu, the message says which of the three things was missing.
TEST_F(Program, UnknownQueue) {
  auto r = Run({"NoSuchPrinter", "101"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("Printer communication error"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("CUPS knows no printer queue named \"NoSuchPrinter\""), std::string::npos) << r.Out;
}

TEST_F(Program, MissingDriverMenuIsNamedAndTheFetchWaitsTheUsualTimes) {
  const std::string driverMenu = root + "/drivers/3/QA-210_Settings.Dat";
  fs::remove(driverMenu);
  StartPrinter();
  auto r = Run({"QA-210", "101"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("Printer communication error"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("The driver's menu file is missing: " + driverMenu), std::string::npos) << r.Out;
  // The menu query had its time to be answered: the model name was kept.
  EXPECT_EQ(Ini("PrinterInfo", "PrinterName"), "QA-210");
  EXPECT_FALSE(fs::exists(work + "/QA-210"));
}

// The driver name is the queue maker's text: it must not lead to a menu file
// outside the driver directory, which would decide what the printer is sent.
TEST_F(Program, DriverNameThatLeavesTheDriverDirectoryIsRefused) {
  Write(root + "/x/evil_Settings.Dat", Slurp(QV_SAMPLE_MENU));
  cups->AddQueue("Evil", queueUri, cups->MakePpd("Quorvant ../../x/evil"));
  StartPrinter();
  auto r = Run({"Evil", "101"});
  cups->RemoveQueue("Evil");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("The driver name \"Quorvant ../../x/evil\" of the printer queue cannot name a menu file"),
            std::string::npos)
      << r.Out;
  EXPECT_FALSE(fs::exists(work + "/Evil"));
  EXPECT_TRUE(Received().empty());
}

// In a temporary directory every user shares, the working directory is the
// user's own: another user who made the old shared name first locks nobody out.
TEST_F(Program, WorkingDirectoryInASharedTemporaryDirectoryIsPerUser) {
  QV_SKIP_UNLESS_ROOT("to make a directory of another user");
  env.emplace_back("XDG_RUNTIME_DIR", std::nullopt);
  env.emplace_back("TMPDIR", run);
  const std::string taken = run + "/Quorvant Printer";
  fs::create_directory(taken);
  ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
  StartPrinter();
  auto r = Run({"QA-210", "101"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  const std::string mine = run + "/Quorvant Printer-" + std::to_string(::geteuid());
  EXPECT_TRUE(fs::exists(mine + "/QA-210"));
  struct stat st {};
  ASSERT_EQ(::stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Options come before any printer: they open nothing, make no working
// directory and never reach the printer; "--" lets a printer name begin
// with "-".
TEST_F(Program, CommandLineOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* lang;
    int exitCode;
    const char* output;  // a regular expression the output holds
  } cases[] = {
      {{"--help"}, "en_US.UTF-8", 0, "^Usage: qvsettings \\[PRINTER \\[PAGE \\[ITEM\\]\\]\\]\n(.*\n)*  PAGE 101 "},
      {{"-h"}, "en_US.UTF-8", 0, "^Usage: qvsettings "},
      {{"--help"}, "zh_CN.UTF-8", 0, "^用法：qvsettings \\[打印机 "},
      {{"--help"}, "zh_TW.UTF-8", 0, "^用法：qvsettings \\[印表機 "},
      {{"--version"}, "zh_CN.UTF-8", 0, "^qvsettings [0-9]+\\.[0-9]+\nLicense: Apache-2\\.0\n$"},
      {{"--no-such-option"}, "en_US.UTF-8", 2, "--no-such-option(.|\n)*qvsettings --help"},
      {{"--version", "QA-210"}, "en_US.UTF-8", 2, "qvsettings --help"},
      {{"--choose", "QA-210", "101"}, "en_US.UTF-8", 2, "qvsettings --help"},
      {{"-", "101"}, "en_US.UTF-8", 2, "qvsettings --help"},
      {{"--", "-QA-210", "101"}, "en_US.UTF-8", 1, "Printer communication error"},
  };
  StartPrinter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.lang);
    ScopedEnv lang("LANG", c.lang);
    auto r = Run(c.args);
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Out;
    EXPECT_TRUE(std::regex_search(r.Out, std::regex(c.output))) << r.Out;
    EXPECT_EQ(r.Out.find('\r'), std::string::npos);
    if (c.exitCode != 1) {
      EXPECT_FALSE(fs::exists(work));
    }
  }
  EXPECT_TRUE(Received().empty());
}

// A display that cannot be reached (an SSH login without X forwarding, sudo
// without the user's X authority): the program names it, says how to work
// without windows and ends with 1, before it reads the printer.
TEST_F(Program, UnreachableDisplayIsNamedAndTheRunEndsWithOne) {
  if (fs::exists("/tmp/.X11-unix/X77")) GTEST_SKIP() << "an X server runs on display :77";
  struct Case {
    const char* name;
    std::optional<std::string> display, wayland, platform;
    const char* lang;
    std::vector<std::string> named;  // what the message names
  } cases[] = {
      {"X", ":77", {}, {}, "en_US.UTF-8", {"\":77\" (DISPLAY)"}},
      {"X zh_CN", ":77", {}, {}, "zh_CN.UTF-8", {"“:77”（DISPLAY）"}},
      {"X zh_TW", ":77", {}, {}, "zh_TW.UTF-8", {"「:77」（DISPLAY）"}},
      {"Wayland", {}, "qv-no-such-wayland", "wayland", "en_US.UTF-8",
       {"\"" + run + "/qv-no-such-wayland\" (WAYLAND_DISPLAY)"}},
      {"Wayland by path", {}, root + "/gone/wayland-0", "wayland", "en_US.UTF-8",
       {"\"" + root + "/gone/wayland-0\" (WAYLAND_DISPLAY)"}},
      // Without QT_QPA_PLATFORM Qt tries the X display, here unnamed.
      {"Wayland named, X tried", {}, "qv-no-such-wayland", {}, "en_US.UTF-8",
       {"(DISPLAY is not set)", "/qv-no-such-wayland\" (WAYLAND_DISPLAY)"}},
  };
  StartPrinter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::list<ScopedEnv> caseEnv;
    caseEnv.emplace_back("LANG", c.lang);
    caseEnv.emplace_back("DISPLAY", c.display);
    caseEnv.emplace_back("WAYLAND_DISPLAY", c.wayland);
    caseEnv.emplace_back("QT_QPA_PLATFORM", c.platform);
    caseEnv.emplace_back("XDG_SESSION_TYPE", std::nullopt);
    caseEnv.emplace_back("WAYLAND_SOCKET", std::nullopt);
    auto r = Run({"QA-210"});
    EXPECT_EQ(r.ExitCode, 1) << r.Out;
    for (const std::string& named : c.named) EXPECT_NE(r.Out.find(named), std::string::npos) << r.Out;
    // How to go on without windows, in every language.
    EXPECT_NE(r.Out.find("qvsettings "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(" 101"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("qvctl"), std::string::npos) << r.Out;
    // Nothing of Qt's abort.
    EXPECT_EQ(r.Out.find("qt.qpa"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find('\r'), std::string::npos);
    EXPECT_FALSE(fs::exists(work));
  }
  EXPECT_TRUE(Received().empty());
}

// --- the menu from the printer ------------------------------------------

class MenuFromPrinter : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    DriverMenu("[GlobalSettings]\r\nMenuVersion=1\r\nPrinterName=QA-210\r\n");
  }
  std::string Downloaded() { return work + "/QA-210.DAT"; }
};

const std::string kModelQuery = "1B 1D 1E 04 0F 08 ";
const std::string kMenuQuery = "1B 1D 1E 06 03 1B 1D 1F";

TEST_F(MenuFromPrinter, FetchedAtStartAndAgainByMode102) {
  StartPrinter();
  auto r = Run({"QA-210", "102"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_EQ(Slurp(Downloaded()), PrinterMenu());
  EXPECT_EQ(Ini("PrinterInfo", "PrinterName"), "QA-210");
  // A menu left by the earlier run is used at start, so 102 fetches it anew.
  r = Run({"QA-210", "102"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_EQ(Slurp(Downloaded()), PrinterMenu());
  auto got = Received();
  ASSERT_EQ(got.size(), 4u);
  for (int i : {0, 2}) EXPECT_EQ(got[i].substr(0, kModelQuery.size()), kModelQuery);
  for (int i : {1, 3}) EXPECT_EQ(got[i], kMenuQuery);
}

TEST_F(MenuFromPrinter, ReportUsesTheDownloadedMenu) {
  StartPrinter();
  auto r = Run({"QA-210", "101"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_TRUE(fs::exists(Downloaded()));
  EXPECT_NE(Slurp(work + "/QA-210").find("\r\n0 = Current :1/8 inch \r\n"), std::string::npos);
  auto got = Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], kBasePageRead);
}

// The model name comes from the printer; in the per-printer file it stays
// one value and cannot add lines or sections.
TEST_F(MenuFromPrinter, ModelNameWithLineBreaksStaysOneValue) {
  StartPrinter({"--model", "QA\r\n[ReadPrinter]\r\nCount=9"});
  auto r = Run({"QA-210", "102"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  auto ini = qv::ProfileFile::Load(work + "/QA-210.ini");
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->ReadString("PrinterInfo", "PrinterName", ""), "QA  [ReadPrinter]  Count=9");
  std::vector<std::string> sections = ini->SectionNames();
  std::sort(sections.begin(), sections.end());
  EXPECT_EQ(sections, (std::vector<std::string>{"PrinterInfo", "ReadPrinter"}));
  EXPECT_NE(ini->ReadString("ReadPrinter", "Count", ""), "9");
}

TEST_F(MenuFromPrinter, ImageInALaterTransmission) {
  StartPrinter({"--menu-separate"});
  auto r = Run({"QA-210", "102"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_EQ(Slurp(Downloaded()), PrinterMenu());
}

struct FaultCase {
  const char* fault;
  const char* printerName;  // what [PrinterInfo] holds afterwards
  const char* reason;       // what the message adds
};

constexpr const char* kNoMenuInReply = "The printer's answer held no menu that can be used.";
constexpr const char* kSilent = "The printer did not answer the menu query.";

class MenuFaults : public MenuFromPrinter, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MenuFaults, LeaveNoMenuFileAndSaySo) {
  StartPrinter({"--fault", GetParam().fault});
  Write(Downloaded(), "left by an earlier run");
  auto r = Run({"QA-210", "102"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_FALSE(fs::exists(Downloaded()));
  EXPECT_NE(r.Out.find("Printer communication error"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(GetParam().reason), std::string::npos) << r.Out;
  EXPECT_EQ(Ini("PrinterInfo", "PrinterName"), GetParam().printerName);
}

INSTANTIATE_TEST_SUITE_P(Printer, MenuFaults,
                         ::testing::Values(FaultCase{"bad-crc", "<absent>", kNoMenuInReply},
                                           FaultCase{"bad-image", "QA-210", kNoMenuInReply},
                                           FaultCase{"oversized-image", "QA-210", kNoMenuInReply},
                                           FaultCase{"empty-menu", "QA-210", kNoMenuInReply},
                                           FaultCase{"drop", "<absent>", kSilent}),
                         [](const auto& info) {
                           std::string n = info.param.fault;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST_F(Program, Mode102WithTheDriversOwnMenuFetchesNothing) {
  StartPrinter();
  auto r = Run({"QA-210", "102"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_TRUE(Received().empty());
}

// In the user's language, from the text table.
TEST_F(Program, UnknownMenuVersion) {
  DriverMenu("[GlobalSettings]\r\nMenuVersion=7\r\n");
  const struct {
    const char* lang;
    const char* text;
  } cases[] = {
      {"zh_CN.UTF-8", "当前版本【7】的菜单没有实现！"},
      {"zh_TW.UTF-8", "當前版本【7】的選單沒有實現！"},
      {"en_US.UTF-8", "Menu version [7] is not implemented!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    ScopedEnv lang("LANG", c.lang);
    auto r = Run({"QA-210", "101"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Out.find(c.text), std::string::npos) << r.Out;
  }
}

TEST_F(Program, BrokenMenuEndsWithItsErrorAndNoReport) {
  DriverMenu("[BaseSection]\r\nItemCount=-1\r\n");
  StartPrinter();
  auto r = Run({"QA-210", "101"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("ItemCount=-1"), std::string::npos) << r.Out;
  EXPECT_FALSE(fs::exists(work + "/QA-210"));
}

TEST_F(Program, PrinterNamesNeverLeaveTheWorkingDirectory) {
  for (const char* name : {"..", ".", ""}) {
    SCOPED_TRACE(name);
    auto r = Run({name, "101"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Out.find("cannot name a file"), std::string::npos) << r.Out;
  }
  auto r = Run({"../escape", "101"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_FALSE(fs::exists(run + "/escape.ini"));
  for (const auto& e : fs::directory_iterator(run)) EXPECT_EQ(e.path().filename(), "Quorvant Printer");
}

TEST_F(Program, WorkingDirectoryThatIsASymbolicLinkIsRefused) {
  fs::create_directories(root + "/elsewhere");
  fs::create_directory_symlink(root + "/elsewhere", work);
  StartPrinter();
  auto r = Run({"QA-210", "101"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("symbolic link"), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::is_empty(root + "/elsewhere"));
}

TEST_F(Program, WithoutThePortLibraryNoUsbPrinterIsReached) {
  // The program alone in a directory without libvxr_rw.so.
  std::string lonely = root + "/lonely";
  fs::create_directories(lonely);
  fs::copy_file(QV_PROGRAM, lonely + "/qvsettings");
  StartPrinter();
  auto r = qv::test::RunProgram({lonely + "/qvsettings", "QA-210", "101"}, std::chrono::seconds(60));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("libvxr_rw.so"), std::string::npos) << r.Out;
  EXPECT_TRUE(Received().empty());
}

}  // namespace
