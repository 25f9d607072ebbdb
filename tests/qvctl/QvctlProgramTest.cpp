// qvctl as administrators run it: the built program against virtual USB
// printers (qvprinter-sim behind libvxr_rw.so) and network printers behind a
// private CUPS server. The simulator's log shows every byte a printer got.
#include "CupsServer.h"
#include "base/FileUtil.h"
#include "GlobalStrings.h"
#include "JsonReader.h"
#include "PortNames.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using qv::test::CupsServer;
using qv::test::ScopedEnv;
using Captured = qv::test::ProgramResult;
using qvctltest::JsonValue;
using qvctltest::ParseJson;

namespace {

std::string Slurp(const std::string& path) { return qv::ReadWholeFile(path).value_or(""); }

void Write(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A text of the text table as qvctl writes it on one line: its line breaks
// and runs of blanks become one blank.
std::string OneLine(const std::string& text) {
  std::istringstream words(text);
  std::string out;
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

// A run with qvctl's data and its messages kept apart.
Captured RunCapture(const std::vector<std::string>& argv, const std::string& stdinFile = {}) {
  qv::test::RunOptions options;
  options.stdinFile = stdinFile;
  options.separateErr = true;
  options.limit = std::chrono::seconds(90);
  return qv::test::RunProgram(argv, options);
}

// Set commands as the printer receives them, built here by hand.
const std::string kEnter = "1B 1D 1E 05 01 1B 1D 1F";
const std::string kSave = "1B 1D 1E 05 02 1B 1D 1F";
std::string SetFrame(const std::string& code, const std::string& valueBytes) {
  return "1B 1D 1E 00 " + code + " " + valueBytes + " 1B 1D 1F";
}
std::string ItemCommand(const std::string& code, const std::string& valueBytes) {
  return kEnter + " " + SetFrame(code, valueBytes) + " " + kSave;
}

class Qvctl : public ::testing::Test {
 protected:
  struct Printer {
    std::string queue, socket, log, deviceId, serial;
    std::unique_ptr<simtest::SimProcess> sim;
    std::vector<std::string> lines;  // the log, once the simulator has stopped
  };

  void SetUp() override {
    cups = &CupsServer::Shared();
    root = dir.Path();
    const std::string run = root + "/run";
    ::mkdir(run.c_str(), 0700);
    Write(root + "/drivers/3/QA-210_Settings.Dat", Slurp(QV_SAMPLE_MENU));
    env.emplace_back("QV_DRIVER_DIR", root + "/drivers");
    env.emplace_back("XDG_RUNTIME_DIR", run);
    env.emplace_back("QV_USB_PORTS_FILE", root + "/usb-ports.ini");
    env.emplace_back("VXR_RW_VIRTUAL", root + "/virtual.ini");
    env.emplace_back("LANG", "en_US.UTF-8");
    env.emplace_back("LC_ALL", std::nullopt);
    env.emplace_back("LC_MESSAGES", std::nullopt);
  }
  void TearDown() override {
    for (const std::string& q : queues) cups->RemoveQueue(q);
    printers.clear();
    while (!env.empty()) env.pop_back();
  }

  // A virtual USB printer with its own simulator and a queue for it.
  Printer& AddUsbPrinter(const std::string& queue, std::vector<std::string> simExtra = {},
                         const std::string& simMenu = QV_SAMPLE_MENU) {
    auto p = std::make_unique<Printer>();
    p->queue = queue;
    p->serial = "VQ" + std::to_string(1000 + printers.size());
    p->deviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:" + p->serial + ";";
    p->socket = root + "/" + queue + ".sock";
    p->log = root + "/" + queue + ".log";
    p->sim = std::make_unique<simtest::SimProcess>();
    std::vector<std::string> args{"--socket", p->socket, "--menu", simMenu, "--log", p->log};
    args.insert(args.end(), simExtra.begin(), simExtra.end());
    EXPECT_TRUE(p->sim->Start(args)) << p->sim->Error();
    return AddVirtualPrinter(std::move(p));
  }
  // A printer on a serial line: the simulator's pseudo-terminal, behind a
  // queue whose device URI has the printer's own line settings (9600 8N1,
  // DTR/DSR).
  Printer& AddSerialPrinter(const std::string& queue) {
    auto p = std::make_unique<Printer>();
    p->queue = queue;
    p->socket = root + "/" + queue + ".sock";
    p->log = root + "/" + queue + ".log";
    p->sim = std::make_unique<simtest::SimProcess>();
    EXPECT_TRUE(p->sim->Start({"--socket", p->socket, "--serial", "--menu", QV_SAMPLE_MENU, "--log", p->log}))
        << p->sim->Error();
    cups->AddQueue(queue, SerialUri(*p, 9600));
    queues.push_back(queue);
    printers.push_back(std::move(p));
    return *printers.back();
  }
  static std::string SerialUri(const Printer& p, int baud) {
    return "serial:" + p.sim->SerialPath() + "?baud=" + std::to_string(baud) + "+bits=8+parity=none+flow=dtrdsr";
  }
  // Another printer (a serial number and so a port of its own) that the
  // simulator of `host` answers: its connections are in host's log.
  Printer& AddPrinterOnSimulatorOf(const std::string& queue, const Printer& host) {
    auto p = std::make_unique<Printer>();
    p->queue = queue;
    p->serial = "VQ" + std::to_string(1000 + printers.size());
    p->deviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:" + p->serial + ";";
    p->socket = host.socket;
    return AddVirtualPrinter(std::move(p));
  }
  // One more queue for printer p: the same device URI, so the same printer.
  void AddSecondQueue(const std::string& queue, const Printer& p) {
    cups->AddQueue(queue, qv::MakeUsbDeviceUri(p.deviceId, p.serial));
    queues.push_back(queue);
  }
  Printer& AddVirtualPrinter(std::unique_ptr<Printer> p) {
    printers.push_back(std::move(p));
    std::string ini;
    for (const auto& q : printers)
      if (!q->deviceId.empty()) ini += "[" + q->queue + "]\nSocket=" + q->socket + "\nDeviceID=" + q->deviceId + "\n";
    Write(root + "/virtual.ini", ini);
    cups->AddQueue(printers.back()->queue, qv::MakeUsbDeviceUri(printers.back()->deviceId, printers.back()->serial));
    queues.push_back(printers.back()->queue);
    return *printers.back();
  }

  // What a printer received, one line per connection (stops it).
  const std::vector<std::string>& Received(Printer& p) {
    p.sim->Stop(SIGTERM);
    p.lines.clear();
    std::istringstream in(Slurp(p.log));
    for (std::string line; std::getline(in, line);) p.lines.push_back(line);
    return p.lines;
  }
  // The connections that carried a setting (the enter instruction).
  std::vector<std::string> SetConnections(Printer& p) {
    std::vector<std::string> sets;
    for (const std::string& line : Received(p))
      if (Contains(line, kEnter)) sets.push_back(line);
    return sets;
  }

  Captured Run(std::vector<std::string> args, const std::string& stdinFile = {}) {
    args.insert(args.begin(), QVCTL);
    return RunCapture(args, stdinFile);
  }
  JsonValue RunJson(std::vector<std::string> args, int expectedExit) {
    args.push_back("--json");
    const Captured r = Run(args);
    EXPECT_EQ(r.ExitCode, expectedExit) << r.Err;
    try {
      return ParseJson(r.Out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << r.Out;
      return {};
    }
  }
  // The current value code of an item, read with qvctl get.
  std::int64_t Get(const std::string& queue, const std::string& item) {
    const JsonValue doc = RunJson({"get", queue, item}, 0);
    return doc.Has("items") ? doc["items"][0]["value"].n : -999;
  }
  // Changes a value behind qvctl's back, as the printer's panel would.
  static void ChangeOnPanel(const Printer& p, const std::string& code, const std::string& valueBytes) {
    simtest::Transact(p.socket, simtest::Hex(ItemCommand(code, valueBytes)));
  }

  qv::test::TempDir dir;
  std::string root;
  CupsServer* cups = nullptr;
  std::list<ScopedEnv> env;  // restored last first
  std::vector<std::unique_ptr<Printer>> printers;
  std::vector<std::string> queues;
};

// --- the administrator's round: backup, drift, diff, restore, diff --------------------

TEST_F(Qvctl, BackupDiffRestoreDiff) {
  Printer& p = AddUsbPrinter("QA-210");
  const std::string profile = root + "/qa210.profile";
  Captured r = Run({"backup", "QA-210", "-o", profile});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string text = Slurp(profile);
  EXPECT_TRUE(Contains(text, "\nModel = QA-210\n")) << text;
  EXPECT_TRUE(Contains(text, "\nMenuHash = crc32:")) << text;
  EXPECT_TRUE(Contains(text, "\nPrinter = QA-210\n")) << text;
  EXPECT_TRUE(Contains(text, "\n21 = 0 ")) << text;          // line spacing, the printer's start value
  EXPECT_TRUE(Contains(text, "# Line spacing: 1/6 inch")) << text;
  EXPECT_TRUE(Contains(text, "\n61 = 0xFFFFFF ")) << text;   // every pin, a selection mask
  EXPECT_TRUE(Contains(text, "[Page 191]")) << text;
  EXPECT_TRUE(text.ends_with("[End]\n"));

  r = Run({"diff", "QA-210", profile});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;

  ChangeOnPanel(p, "21", "01");
  r = Run({"diff", "QA-210", profile});
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "QA-210: 100:21  Line spacing: printer 1/8 inch (3.18 mm) [1], profile 1/6 inch"))
      << r.Out;
  EXPECT_TRUE(Contains(r.Out, "QA-210: differs")) << r.Out;

  const JsonValue diff = RunJson({"diff", "QA-210", profile}, 3);
  ASSERT_EQ(diff["printers"].a.size(), 1u);
  const JsonValue& d = diff["printers"][0];
  EXPECT_EQ(d["result"].s, "differs");
  ASSERT_EQ(d["differences"].a.size(), 1u);
  EXPECT_EQ(d["differences"][0]["key"].s, "21");
  EXPECT_EQ(d["differences"][0]["printer"].n, 1);
  EXPECT_EQ(d["differences"][0]["profile"].n, 0);
  EXPECT_EQ(diff["summary"]["differ"].n, 1);
  EXPECT_EQ(diff["result"].s, "differs");

  const JsonValue restore = RunJson({"restore", "QA-210", profile}, 0);
  const JsonValue& items = restore["printers"][0]["items"];
  ASSERT_EQ(items.a.size(), 44u);  // every item of every page
  int confirmed = 0, skipped = 0;
  for (const JsonValue& item : items.a) {
    if (item["status"].s == "confirmed") {
      ++confirmed;
      EXPECT_EQ(item["key"].s, "21");
      EXPECT_EQ(item["read_back"].n, 0);
    } else {
      EXPECT_EQ(item["status"].s, "skipped") << item["key"].s;
      ++skipped;
    }
  }
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(skipped, 43);

  r = Run({"diff", "QA-210", profile});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  // The panel's change, then the restore of that one item: nothing else was written.
  EXPECT_EQ(SetConnections(p), (std::vector<std::string>{ItemCommand("21", "01"), ItemCommand("21", "00")}));
}

TEST_F(Qvctl, RestoreOfSeveralItemsOfAPageIsOneCommand) {
  Printer& p = AddUsbPrinter("QA-210");
  const std::string profile = root + "/p.profile";
  ASSERT_EQ(Run({"backup", "QA-210", "-o", profile}).ExitCode, 0);
  ChangeOnPanel(p, "21", "01");
  ChangeOnPanel(p, "25", "03");
  ChangeOnPanel(p, "61", "00 00 01");  // pins: a mask, which only an item command carries
  ChangeOnPanel(p, "62", "02");
  Captured r = Run({"restore", "QA-210", profile});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  auto sets = SetConnections(p);
  ASSERT_EQ(sets.size(), 7u);
  EXPECT_EQ(sets[4], kEnter + " " + SetFrame("21", "00") + " " + SetFrame("25", "00") + " " + kSave);
  EXPECT_EQ(sets[5], ItemCommand("61", "FF FF FF"));
  EXPECT_EQ(sets[6], ItemCommand("62", "00"));
}

TEST_F(Qvctl, ProfileFromStandardInputAndToStandardOutput) {
  AddUsbPrinter("QA-210");
  Captured r = Run({"backup", "QA-210", "-o", "-"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(r.Out.starts_with("# qvsettings settings profile"));
  Write(root + "/stdin.profile", r.Out);
  r = Run({"diff", "QA-210", "-"}, root + "/stdin.profile");
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

// Standard output holds one thing: with --json, the profile goes into the
// document instead of before it.
TEST_F(Qvctl, BackupToStandardOutputWithJsonIsOneDocument) {
  AddUsbPrinter("QA-210");
  const JsonValue doc = RunJson({"backup", "QA-210", "-o", "-"}, 0);
  EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"printer", "model", "menu_hash", "port", "route", "file", "items",
                                                  "not_reported", "profile", "result"}));
  EXPECT_EQ(doc["file"].s, "-");
  EXPECT_EQ(doc["items"].n, 44);
  const std::string& text = doc["profile"].s;
  EXPECT_TRUE(text.starts_with("# qvsettings settings profile")) << text;
  EXPECT_TRUE(text.ends_with("[End]\n")) << text;
  EXPECT_TRUE(Contains(text, "\nMenuHash = " + doc["menu_hash"].s + "\n")) << text;
  // The profile in the document is the printer's, whole.
  Write(root + "/from-json.profile", text);
  Captured r = Run({"diff", "QA-210", root + "/from-json.profile"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  // A file named with -o stays where it was written, outside the document.
  const JsonValue toFile = RunJson({"backup", "QA-210", "-o", root + "/file.profile"}, 0);
  EXPECT_FALSE(toFile.Has("profile"));
  EXPECT_EQ(toFile["items"].n, 44);
}

// --- set --------------------------------------------------------------------------------

struct SetCase {
  const char* lang;
  const char* assignment;
  const char* item;      // key of the item it sets
  std::int64_t value;    // value code it sets
};

TEST_F(Qvctl, SetByTitleAndByNumberInEachLanguage) {
  AddUsbPrinter("QA-210");
  const SetCase cases[] = {
      {"en_US.UTF-8", "Line spacing=1/8 inch (3.18 mm)", "21", 1},
      {"en_US.UTF-8", "line SPACING=1/6 INCH", "21", 0},          // case and the short title
      {"en_US.UTF-8", "21=1", "21", 1},                           // key and value code
      {"en_US.UTF-8", "Emulation=#2", "23", 2},
      {"en_US.UTF-8", "FormLength=150", "22", 150},               // name, number of a series
      {"en_US.UTF-8", "Form length=120/10 inch", "22", 120},
      {"en_US.UTF-8", "100:Copy mode=2 parts", "29", 1},          // a title of two pages, with its page
      {"en_US.UTF-8", "191:78=3 parts", "78", 2},
      {"en_US.UTF-8", "Pins in use=Pin 1+Pin 3", "61", 0xA00000},
      {"en_US.UTF-8", "Vertical adjustment=-5", "66", -5},
      {"zh_CN.UTF-8", "行距=1/6 英寸", "21", 0},
      {"zh_CN.UTF-8", "字符模式=英文", "24", 1},
      {"zh_CN.UTF-8", "24=0", "24", 0},
      {"zh_TW.UTF-8", "字元模式=英文", "24", 1},
      {"zh_TW.UTF-8", "模擬=ESC/P2", "23", 0},
      {"zh_TW.UTF-8", "23=1", "23", 1},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.assignment);
    ScopedEnv lang("LANG", c.lang);
    const JsonValue doc = RunJson({"set", "QA-210", c.assignment}, 0);
    ASSERT_TRUE(doc.Has("items"));
    const JsonValue& item = doc["items"][0];
    EXPECT_EQ(item["key"].s, c.item);
    EXPECT_EQ(item["to"].n, c.value);
    EXPECT_EQ(item["status"].s, "confirmed");
    EXPECT_EQ(item["read_back"].n, c.value);
    EXPECT_EQ(doc["result"].s, "ok");
  }
  // The titles follow the language.
  ScopedEnv lang("LANG", "zh_CN.UTF-8");
  EXPECT_EQ(Run({"get", "QA-210", "Line spacing"}).ExitCode, 2);  // the English title is unknown now
  const JsonValue zh = RunJson({"get", "QA-210", "21"}, 0);
  EXPECT_EQ(zh["items"][0]["title"].s, "行距");
  EXPECT_EQ(zh["items"][0]["value_title"].s, "1/6 英寸 (4.23 mm)");
}

TEST_F(Qvctl, SetSkipsWhatThePrinterHoldsAndWritesTheRestInOneCommand) {
  Printer& p = AddUsbPrinter("QA-210");
  Captured r = Run({"set", "QA-210", "21=1", "Font=Courier", "Quiet mode=Off"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "100:2F  Quiet mode: already Off [0], skipped")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "100:21  Line spacing: 1/6 inch (4.23 mm) [0] -> 1/8 inch (3.18 mm) [1]: confirmed"))
      << r.Out;
  r = Run({"set", "QA-210", "21=1"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "skipped")) << r.Out;
  EXPECT_EQ(SetConnections(p),
            std::vector<std::string>{kEnter + " " + SetFrame("21", "01") + " " + SetFrame("25", "02") + " " + kSave});
}

TEST_F(Qvctl, RefusedNamesAndValuesSendNothing) {
  Printer& p = AddUsbPrinter("QA-210");
  struct Refusal {
    const char* assignment;
    const char* named;  // what the refusal lists
  } refusals[] = {
      {"Line spacing=3 inch", "0 = 1/6 inch (4.23 mm)"},
      {"Line spacing=2", "1 = 1/8 inch (3.18 mm)"},
      {"Form length=111", "115 = 115/10 inch"},          // between the steps of the series
      {"No such thing=1", "100:21    Line spacing"},
      {"Print speed=Fastest", "0 = High"},
      {"Pins in use=0x1000000", "0x800000 = Pin 1"},
      {"Pins in use=Pin 1+Pin 99", "0x000001 = Pin 24"},
      {"999:21=1", "no page 999"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.assignment);
    // The good value first: a refusal anywhere sends nothing at all.
    Captured r = Run({"set", "QA-210", "Font=Courier", c.assignment});
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.named)) << r.Err;
    EXPECT_TRUE(r.Err.find("nothing was sent") != std::string::npos || Contains(c.named, "no page")) << r.Err;
  }
  Captured r = Run({"set", "QA-210", "Copy mode=1 part"});  // an item of two pages
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(Contains(r.Err, "191:78")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "100:29")) << r.Err;
  EXPECT_TRUE(SetConnections(p).empty());
}

TEST_F(Qvctl, DryRunPrintsTheBytesAndSendsNothing) {
  Printer& p = AddUsbPrinter("QA-210");
  Captured r = Run({"set", "QA-210", "--dry-run", "21=1", "Quiet mode=Off"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "would send (USB (USB")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, ItemCommand("21", "01"))) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "already Off [0], skipped")) << r.Out;

  const std::string profile = root + "/p.profile";
  ASSERT_EQ(Run({"backup", "QA-210", "-o", profile}).ExitCode, 0);
  ChangeOnPanel(p, "23", "02");
  const JsonValue doc = RunJson({"restore", "QA-210", profile, "--dry-run"}, 0);
  EXPECT_TRUE(doc["dry_run"].b);
  ASSERT_EQ(doc["printers"][0]["commands"].a.size(), 1u);
  EXPECT_EQ(doc["printers"][0]["commands"][0]["bytes"].s, ItemCommand("23", "00"));
  EXPECT_FALSE(doc["printers"][0]["commands"][0]["sent"].b);
  // Only the panel's own change reached the printer as a setting.
  EXPECT_EQ(SetConnections(p), std::vector<std::string>{ItemCommand("23", "02")});
}

TEST_F(Qvctl, APrinterThatKeepsAnotherValueIsNotConfirmed) {
  // This printer's own menu routes line spacing's set record to a register
  // that no read reports: it acknowledges nothing and keeps the old value.
  std::string menu = Slurp(QV_SAMPLE_MENU);
  const auto at = menu.find("SetInstruction=1B 1D 1E 00 21");
  menu.replace(at, std::string("SetInstruction=1B 1D 1E 00 21").size(), "SetInstruction=1B 1D 1E 00 3F");
  Write(root + "/stubborn.Dat", menu);
  AddUsbPrinter("QA-210", {}, root + "/stubborn.Dat");
  const JsonValue doc = RunJson({"set", "QA-210", "21=1"}, 3);
  EXPECT_EQ(doc["items"][0]["status"].s, "mismatch");
  EXPECT_EQ(doc["items"][0]["read_back"].n, 0);
  EXPECT_EQ(doc["result"].s, "unconfirmed");
}

// A profile that changes the printer's own baud rate over its serial line:
// the restore reads back at the new speed and gives the exact lpadmin command
// for the queue; with --update-queue CUPS gets the new device URI itself.
TEST_F(Qvctl, RestoreOverASerialLineFollowsThePrintersLineSettings) {
  Printer& p = AddSerialPrinter("QA-SERIAL");
  ASSERT_EQ(p.sim->SerialPath().rfind("/dev/", 0), 0u) << p.sim->SerialPath();
  const std::string slow = root + "/9600.profile", fast = root + "/19200.profile";
  Captured r = Run({"backup", "QA-SERIAL", "-o", slow});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::string text = Slurp(slow);
  const std::size_t baud = text.find("\n50 = 3 ");  // Baud rate: 9600
  ASSERT_NE(baud, std::string::npos) << text;
  text.replace(baud, 8, "\n50 = 4 ");                // 19200
  Write(fast, text);

  r = Run({"restore", "QA-SERIAL", fast});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_TRUE(Contains(r.Out, "QA-SERIAL: ok")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "(serial line " + p.sim->SerialPath() + " (19200 8N1, DTR/DSR))")) << r.Out;
  EXPECT_TRUE(Contains(r.Err, "lpadmin -p QA-SERIAL -v '" + SerialUri(p, 19200) + "'")) << r.Err;
  // The queue still talks at 9600: the printer hears noise, and nothing is read.
  EXPECT_EQ(Run({"diff", "QA-SERIAL", fast}).ExitCode, 1);

  // The administrator runs the command; then back to 9600, the queue
  // following through CUPS.
  cups->AddQueue("QA-SERIAL", SerialUri(p, 19200));
  EXPECT_EQ(Run({"diff", "QA-SERIAL", fast}).ExitCode, 0);
  const JsonValue back = RunJson({"restore", "--update-queue", "QA-SERIAL", slow}, 0);
  const JsonValue& printer = back["printers"][0];
  EXPECT_EQ(printer["result"].s, "ok");
  ASSERT_TRUE(printer.Has("queue_uri"));
  EXPECT_EQ(printer["queue_uri"]["uri"].s, SerialUri(p, 9600));
  EXPECT_EQ(printer["queue_uri"]["command"].s, "lpadmin -p QA-SERIAL -v '" + SerialUri(p, 9600) + "'");
  EXPECT_TRUE(printer["queue_uri"]["updated"].b);
  int confirmed = 0;
  for (const JsonValue& item : printer["items"].a)
    if (item["status"].s == "confirmed") {
      ++confirmed;
      EXPECT_EQ(item["key"].s, "50");
    }
  EXPECT_EQ(confirmed, 1);
  // The queue has the printer's settings again.
  r = Run({"diff", "QA-SERIAL", slow});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  // A dry run changes nothing, so it asks for no change of the queue.
  r = Run({"restore", "--dry-run", "QA-SERIAL", fast});
  EXPECT_FALSE(Contains(r.Err, "lpadmin")) << r.Err;
}

// The printer takes the values but does not answer the read-back: written,
// not confirmed (exit status 3), and said so with the text table's message.
TEST_F(Qvctl, WrittenButNotReadBackIsNotConfirmed) {
  // A short read time-out, so that the read-backs that go unanswered cost little.
  std::string menu = Slurp(QV_SAMPLE_MENU);
  const auto at = menu.find("TimeOutPage=3500");
  ASSERT_NE(at, std::string::npos);
  menu.replace(at, std::string("TimeOutPage=3500").size(), "TimeOutPage=700");
  Write(root + "/drivers/3/QA-210_Settings.Dat", menu);
  Printer& p = AddUsbPrinter("QA-210", {"--fault", "no-read-back"});
  qv::LoadGlobalStringsFrom(qv::kEnglish, qv::FindEmbeddedResource("RESSTRING"));
  const std::string timeout = OneLine(qv::g_GlobalString.SetPrinterTimeout);

  Captured r = Run({"set", "QA-210", "21=1", "--json"});
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "QA-210: " + timeout)) << r.Err;
  const JsonValue doc = ParseJson(r.Out);
  ASSERT_EQ(doc["items"].a.size(), 1u);
  EXPECT_EQ(doc["items"][0]["status"].s, "not-read-back");
  EXPECT_EQ(doc["items"][0]["from"].n, 0);
  EXPECT_EQ(doc["items"][0]["to"].n, 1);
  EXPECT_TRUE(doc["items"][0]["read_back"].IsNull());
  EXPECT_TRUE(doc["commands"][0]["sent"].b);
  EXPECT_EQ(doc["result"].s, "unconfirmed");
  EXPECT_EQ(Get("QA-210", "21"), 1);  // written all the same

  Write(root + "/p.profile", "[Profile]\nFormat = 1\nModel = QA-210\n[Page 100]\n21 = 0\n23 = 0\n[End]\n");
  r = Run({"restore", "QA-210", root + "/p.profile"});
  EXPECT_EQ(r.ExitCode, 3) << r.Out << r.Err;
  EXPECT_TRUE(Contains(r.Out, "100:21  Line spacing: 1/8 inch (3.18 mm) [1] -> 1/6 inch (4.23 mm) [0]: "
                              "sent, NOT confirmed: the printer could not be read back"))
      << r.Out;
  EXPECT_TRUE(Contains(r.Out, "already held, skipped (1): 100:23")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "QA-210: unconfirmed")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "summary: 1 printer(s), 0 restored, 1 not confirmed, 0 failed")) << r.Out;
  EXPECT_TRUE(Contains(r.Err, "QA-210: " + timeout)) << r.Err;
  EXPECT_EQ(Get("QA-210", "21"), 0);
  EXPECT_EQ(SetConnections(p), (std::vector<std::string>{ItemCommand("21", "01"), ItemCommand("21", "00")}));
}

TEST_F(Qvctl, SilentAndOfflinePrintersAreErrorsAndGetNothing) {
  Printer& silent = AddUsbPrinter("QA-SILENT", {"--fault", "no-answer"});
  AddUsbPrinter("QA-OFF");
  cups->StopQueue("QA-OFF");
  Captured r = Run({"set", "QA-SILENT", "21=1"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "Parameter reading failure")) << r.Err;
  r = Run({"get", "QA-OFF", "21"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "No printer is found!")) << r.Err;
  // Scripts get their JSON document also when the command could not run.
  const JsonValue doc = RunJson({"get", "QA-OFF", "21"}, 1);
  EXPECT_EQ(doc["result"].s, "error");
  ASSERT_EQ(doc["messages"].a.size(), 1u);
  EXPECT_TRUE(Contains(doc["messages"][0].s, "QA-OFF: No printer is found!"));
  r = Run({"show", "NoSuchQueue"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "NoSuchQueue")) << r.Err;
  // A backup that cannot read keeps the old file as it was.
  Write(root + "/old.profile", "old");
  EXPECT_EQ(Run({"backup", "QA-SILENT", "-o", root + "/old.profile"}).ExitCode, 1);
  EXPECT_EQ(Slurp(root + "/old.profile"), "old");
  EXPECT_TRUE(SetConnections(silent).empty());
}

// --- many printers ------------------------------------------------------------------------

TEST_F(Qvctl, RestoreGoesOnAfterAPrinterFailsInTheMiddle) {
  Printer& a = AddUsbPrinter("BRANCH-A");
  Printer& b = AddUsbPrinter("BRANCH-B", {"--fault", "no-answer"});
  Printer& c = AddUsbPrinter("BRANCH-C");
  const std::string profile = root + "/p.profile";
  ASSERT_EQ(Run({"backup", "BRANCH-A", "-o", profile}).ExitCode, 0);
  ChangeOnPanel(a, "24", "01");
  ChangeOnPanel(c, "28", "02");

  Captured r = Run({"diff", "BRANCH-A", "BRANCH-B", "BRANCH-C", profile});
  EXPECT_EQ(r.ExitCode, 1) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "BRANCH-A: differs")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "BRANCH-B: error")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "BRANCH-C: 100:28  Print speed")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "summary: 3 printer(s), 0 match, 2 differ, 1 failed")) << r.Out;

  const JsonValue doc = RunJson({"restore", "BRANCH-A", "BRANCH-B", "BRANCH-C", profile}, 1);
  ASSERT_EQ(doc["printers"].a.size(), 3u);
  EXPECT_EQ(doc["printers"][0]["result"].s, "ok");
  EXPECT_EQ(doc["printers"][1]["result"].s, "error");
  EXPECT_FALSE(doc["printers"][1]["error"].s.empty());
  EXPECT_EQ(doc["printers"][2]["result"].s, "ok");
  EXPECT_EQ(doc["summary"]["printers"].n, 3);
  EXPECT_EQ(doc["summary"]["ok"].n, 2);
  EXPECT_EQ(doc["summary"]["failed"].n, 1);
  EXPECT_EQ(doc["result"].s, "error");

  EXPECT_EQ(RunJson({"diff", "BRANCH-A", "BRANCH-C", profile}, 0)["result"].s, "match");
  EXPECT_EQ(SetConnections(a), (std::vector<std::string>{ItemCommand("24", "01"), ItemCommand("24", "00")}));
  EXPECT_TRUE(SetConnections(b).empty());
  EXPECT_EQ(SetConnections(c), (std::vector<std::string>{ItemCommand("28", "02"), ItemCommand("28", "01")}));
}

// --- several printers at once --------------------------------------------------------------
// The simulators run with --log-times: each connection's start and end on the
// monotonic clock (the clock of std::chrono::steady_clock here). One
// simulator orders them soundly: a connection closed before the next one
// opens never overlaps it in its log.

struct TimedConnection {
  std::int64_t start = 0, end = 0;  // microseconds
  std::string bytes;
};

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<TimedConnection> ParseTimedLog(const std::vector<std::string>& lines) {
  std::vector<TimedConnection> list;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    TimedConnection c;
    in >> c.start >> c.end >> std::ws;
    std::getline(in, c.bytes);
    list.push_back(c);
  }
  return list;
}

// The most spans [start, end) open at one instant.
int MostAtOnce(std::vector<std::pair<std::int64_t, std::int64_t>> spans) {
  std::vector<std::pair<std::int64_t, int>> events;
  for (const auto& [start, end] : spans) {
    events.push_back({start, +1});
    events.push_back({end, -1});
  }
  std::sort(events.begin(), events.end());  // at one instant an end (-1) comes before a start
  int open = 0, most = 0;
  for (const auto& e : events) most = std::max(most, open += e.second);
  return most;
}

// What each connection of one simulator sent, without the times.
std::vector<std::string> BytesOf(const std::vector<TimedConnection>& list) {
  std::vector<std::string> bytes;
  for (const TimedConnection& c : list) bytes.push_back(c.bytes);
  return bytes;
}

std::vector<std::string> SetsIn(const std::vector<std::string>& connections) {
  std::vector<std::string> sets;
  for (const std::string& line : connections)
    if (Contains(line, kEnter)) sets.push_back(line);
  return sets;
}

// Where each text first stands in `text`, which must hold them in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = text.find(part, from);
    ASSERT_NE(at, std::string::npos) << "\"" << part << "\" missing or out of order in:\n" << text;
    from = at + part.size();
  }
}

std::string HexOf(int byte) {
  static const char* digits = "0123456789ABCDEF";
  return std::string{digits[(byte >> 4) & 15], digits[byte & 15]};
}

// Ten printers, each with a form length of its own: diff and restore work on
// them side by side, every printer's lines stand in the order named, and
// each printer got exactly its own restore.
TEST_F(Qvctl, TenPrintersAtOnceEachInItsPlaceWithItsOwnBytes) {
  std::vector<Printer*> row;
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) {
    names.push_back("ROW-0" + std::to_string(i));
    row.push_back(&AddUsbPrinter(names.back(), {"--log-times"}));
  }
  const std::string profile = root + "/row.profile";
  ASSERT_EQ(Run({"backup", "ROW-00", "-o", profile}).ExitCode, 0);
  const auto formLength = [](int i) { return 115 + 5 * i; };  // 110 in the profile
  for (int i = 0; i < 10; ++i) ChangeOnPanel(*row[i], "22", HexOf(formLength(i)) + " 00");

  std::vector<std::string> args{"diff"};
  args.insert(args.end(), names.begin(), names.end());
  args.push_back(profile);
  const std::int64_t diffStart = NowUs();
  Captured r = Run(args);
  const std::int64_t diffEnd = NowUs();
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    expected.push_back(names[i] + ": 100:22  Form length: printer " + std::to_string(formLength(i)) + "/10 inch");
    expected.push_back(names[i] + ": differs\n");
  }
  expected.push_back("summary: 10 printer(s), 0 match, 10 differ, 0 failed");
  ExpectInOrder(r.Out, expected);

  args[0] = "restore";
  const JsonValue doc = RunJson(args, 0);
  ASSERT_EQ(doc["printers"].a.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(names[i]);
    const JsonValue& p = doc["printers"][static_cast<std::size_t>(i)];
    EXPECT_EQ(p["printer"].s, names[i]);
    EXPECT_EQ(p["result"].s, "ok");
    for (const JsonValue& item : p["items"].a)
      if (item["key"].s == "22") {
        EXPECT_EQ(item["from"].n, formLength(i));
        EXPECT_EQ(item["status"].s, "confirmed");
      }
  }
  EXPECT_EQ(doc["summary"]["ok"].n, 10);

  // Each printer: its panel change and its own restore, nothing else.
  std::vector<std::pair<std::int64_t, std::int64_t>> diffSpans;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(names[i]);
    const std::vector<TimedConnection> log = ParseTimedLog(Received(*row[i]));
    EXPECT_EQ(SetsIn(BytesOf(log)), (std::vector<std::string>{ItemCommand("22", HexOf(formLength(i)) + " 00"),
                                                              ItemCommand("22", "6E 00")}));
    std::pair<std::int64_t, std::int64_t> span{diffEnd, diffStart};
    // The diff's connections start within it (the simulator may see one end later).
    for (const TimedConnection& c : log)
      if (c.start >= diffStart && c.start < diffEnd)
        span = {std::min(span.first, c.start), std::max(span.second, c.end)};
    EXPECT_LT(span.first, span.second) << "the diff did not read this printer";
    diffSpans.push_back(span);
  }
  // Side by side: the diff had several printers in hand at one instant.
  EXPECT_GE(MostAtOnce(diffSpans), 2);
}

// A printer that fails in the middle is reported in its place, on both
// streams, and the printers after it are compared all the same.
TEST_F(Qvctl, AFailingPrinterInTheMiddleIsReportedInItsPlace) {
  AddUsbPrinter("LANE-1");
  AddUsbPrinter("LANE-2", {"--fault", "no-answer"});
  AddUsbPrinter("LANE-3");
  AddUsbPrinter("LANE-4");
  // An item no menu has: every printer that is read says so.
  Write(root + "/p.profile", "[Profile]\nFormat = 1\nModel = QA-210\n[Page 100]\n21 = 0\n9E = 1\n[End]\n");
  qv::LoadGlobalStringsFrom(qv::kEnglish, qv::FindEmbeddedResource("RESSTRING"));
  const std::string failure = OneLine(qv::g_GlobalString.PrinterStatusError);
  Captured r = Run({"diff", "LANE-1", "LANE-2", "LANE-3", "LANE-4", root + "/p.profile"});
  EXPECT_EQ(r.ExitCode, 1);
  ExpectInOrder(r.Out, {"LANE-1: 100:9E  not in the printer's menu", "LANE-1: differs", "LANE-2: error: " + failure,
                        "LANE-3: 100:9E  not in the printer's menu", "LANE-3: differs",
                        "LANE-4: 100:9E  not in the printer's menu", "LANE-4: differs",
                        "summary: 4 printer(s), 0 match, 3 differ, 1 failed"});
  const std::string lacks = ": the printer's menu lacks these items of the profile: 100:9E";
  // The profile is fitted to LANE-2's menu before it is read.
  ExpectInOrder(r.Err, {"qvctl: LANE-1" + lacks, "qvctl: LANE-2" + lacks, "qvctl: LANE-2: " + failure,
                        "qvctl: LANE-3" + lacks, "qvctl: LANE-4" + lacks});
}

// --jobs 1 works on one printer after the other: three printers that one
// simulator answers never have a connection open at once; without it they do.
TEST_F(Qvctl, JobsOneWorksOnOnePrinterAfterTheOther) {
  Printer& host = AddUsbPrinter("DESK-A", {"--log-times"});
  AddPrinterOnSimulatorOf("DESK-B", host);
  AddPrinterOnSimulatorOf("DESK-C", host);
  const std::string profile = root + "/desk.profile";
  ASSERT_EQ(Run({"backup", "DESK-A", "-o", profile}).ExitCode, 0);
  // A run's connections start within it (the simulator may see one end
  // after the run).
  const auto connectionsOf = [&](const std::vector<TimedConnection>& log, std::int64_t from, std::int64_t to) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const TimedConnection& c : log)
      if (c.start >= from && c.start < to) spans.push_back({c.start, c.end});
    return spans;
  };
  const std::int64_t t0 = NowUs();
  Captured r = Run({"diff", "--jobs", "1", "DESK-A", "DESK-B", "DESK-C", profile});
  const std::int64_t t1 = NowUs();
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  ExpectInOrder(r.Out, {"DESK-A: match", "DESK-B: match", "DESK-C: match", "summary: 3 printer(s), 3 match"});
  r = Run({"diff", "--jobs=3", "DESK-A", "DESK-B", "DESK-C", profile});
  const std::int64_t t2 = NowUs();
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  ExpectInOrder(r.Out, {"DESK-A: match", "DESK-B: match", "DESK-C: match", "summary: 3 printer(s), 3 match"});
  const std::vector<TimedConnection> log = ParseTimedLog(Received(host));
  const auto oneAfterAnother = connectionsOf(log, t0, t1);
  const auto sideBySide = connectionsOf(log, t1, t2);
  ASSERT_FALSE(oneAfterAnother.empty());
  EXPECT_EQ(oneAfterAnother.size(), sideBySide.size());
  EXPECT_EQ(MostAtOnce(oneAfterAnother), 1);
  EXPECT_GE(MostAtOnce(sideBySide), 2);
}

// Two queues that lead to one printer: both are worked on, never at once
// (the printer's log shows no connection open beside another).
TEST_F(Qvctl, TwoQueuesOfOnePrinterAreNeverWorkedOnAtOnce) {
  Printer& p = AddUsbPrinter("COUNTER", {"--log-times"});
  AddSecondQueue("COUNTER-COPY", p);
  AddUsbPrinter("OTHER");
  const std::string profile = root + "/c.profile";
  ASSERT_EQ(Run({"backup", "COUNTER", "-o", profile}).ExitCode, 0);
  ChangeOnPanel(p, "24", "01");
  const JsonValue doc = RunJson({"restore", "COUNTER", "OTHER", "COUNTER-COPY", profile}, 0);
  ASSERT_EQ(doc["printers"].a.size(), 3u);
  EXPECT_EQ(doc["printers"][0]["printer"].s, "COUNTER");
  EXPECT_EQ(doc["printers"][1]["printer"].s, "OTHER");
  EXPECT_EQ(doc["printers"][2]["printer"].s, "COUNTER-COPY");
  Captured r = Run({"diff", "COUNTER", "COUNTER-COPY", "OTHER", profile});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  ExpectInOrder(r.Out, {"COUNTER: match", "COUNTER-COPY: match", "OTHER: match"});
  const std::vector<TimedConnection> log = ParseTimedLog(Received(p));
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (const TimedConnection& c : log) spans.push_back({c.start, c.end});
  EXPECT_EQ(MostAtOnce(spans), 1);
  // The restore of the first queue set the value; the second found it held.
  EXPECT_EQ(SetsIn(BytesOf(log)), (std::vector<std::string>{ItemCommand("24", "01"), ItemCommand("24", "00")}));
}

// A printer named twice (CUPS does not tell queue names apart by case) is
// worked on once, and said so.
TEST_F(Qvctl, ThePrinterNamedTwiceIsWorkedOnOnce) {
  Printer& p = AddUsbPrinter("TELLER");
  const std::string profile = root + "/t.profile";
  ASSERT_EQ(Run({"backup", "TELLER", "-o", profile}).ExitCode, 0);
  const std::size_t backup = Received(p).size();
  // The log is appended to: each run's connections follow the ones before.
  const auto restart = [&] {
    ASSERT_TRUE(p.sim->Start({"--socket", p.socket, "--menu", QV_SAMPLE_MENU, "--log", p.log})) << p.sim->Error();
  };
  restart();
  ASSERT_EQ(Run({"diff", "TELLER", profile}).ExitCode, 0);
  const std::size_t oneDiff = Received(p).size() - backup;
  ASSERT_GT(oneDiff, 0u);
  restart();

  Captured r = Run({"diff", "TELLER", "teller", "TELLER", profile, "--json"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "qvctl: teller: named more than once; worked on once")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "qvctl: TELLER: named more than once; worked on once")) << r.Err;
  const JsonValue doc = ParseJson(r.Out);
  ASSERT_EQ(doc["printers"].a.size(), 1u);
  EXPECT_EQ(doc["printers"][0]["printer"].s, "TELLER");
  EXPECT_EQ(doc["summary"]["printers"].n, 1);
  // The printer was read as often as by one diff of it.
  EXPECT_EQ(Received(p).size() - backup - oneDiff, oneDiff);
}

// show and get of several printers: one document, the printers in the order
// named, a printer that cannot be read in its place.
TEST_F(Qvctl, ShowAndGetOfSeveralPrinters) {
  Printer& a = AddUsbPrinter("BAY-A");
  AddUsbPrinter("BAY-B");
  AddUsbPrinter("BAY-OFF");
  cups->StopQueue("BAY-OFF");
  ChangeOnPanel(a, "21", "01");
  // Options before the "--": after it every word is an item.
  Captured r = Run({"get", "--json", "BAY-A", "BAY-OFF", "BAY-B", "--", "21", "Emulation"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  const JsonValue doc = ParseJson(r.Out);
  ASSERT_EQ(doc["printers"].a.size(), 3u);
  EXPECT_EQ(doc["printers"][0].Keys(),
            (std::vector<std::string>{"printer", "model", "menu_hash", "port", "route", "items", "result"}));
  EXPECT_EQ(doc["printers"][0]["printer"].s, "BAY-A");
  EXPECT_EQ(doc["printers"][0]["items"][0]["value"].n, 1);
  EXPECT_EQ(doc["printers"][0]["items"][1]["key"].s, "23");
  EXPECT_EQ(doc["printers"][1].Keys(), (std::vector<std::string>{"printer", "result", "error"}));
  EXPECT_EQ(doc["printers"][1]["printer"].s, "BAY-OFF");
  EXPECT_EQ(doc["printers"][1]["result"].s, "error");
  EXPECT_EQ(doc["printers"][2]["printer"].s, "BAY-B");
  EXPECT_EQ(doc["printers"][2]["items"][0]["value"].n, 0);
  EXPECT_EQ(doc["summary"]["printers"].n, 3);
  EXPECT_EQ(doc["summary"]["ok"].n, 2);
  EXPECT_EQ(doc["summary"]["failed"].n, 1);
  EXPECT_EQ(doc["result"].s, "error");

  r = Run({"get", "BAY-B", "BAY-A", "--", "Line spacing"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  ExpectInOrder(r.Out, {"BAY-B (QA-210, USB", "100:21  #0  Line spacing = 1/6 inch", "BAY-A (QA-210, USB",
                        "100:21  #0  Line spacing = 1/8 inch"});
  r = Run({"show", "BAY-A", "BAY-OFF", "BAY-B", "--page", "99"});
  EXPECT_EQ(r.ExitCode, 1);
  ExpectInOrder(r.Out, {"BAY-A (QA-210, USB", "[99] ", "BAY-OFF: error: No printer is found!", "BAY-B (QA-210, USB",
                        "[99] "});
  // An item one printer's menu lacks is a usage error of that printer.
  r = Run({"get", "BAY-A", "BAY-B", "--", "No such item"});
  EXPECT_EQ(r.ExitCode, 2);
  ExpectInOrder(r.Out, {"BAY-A: error: unknown item \"No such item\"", "BAY-B: error: unknown item"});
  ExpectInOrder(r.Err, {"qvctl: BAY-A: unknown item \"No such item\"", "100:21    Line spacing", "qvctl: BAY-B: "});
  EXPECT_FALSE(Contains(r.Out, "Line spacing")) << r.Out;  // the list of items goes to standard error only
}

// --- profiles that do not fit --------------------------------------------------------------

TEST_F(Qvctl, ProfilesThatDoNotFitAreRefusedOrNamed) {
  Printer& p = AddUsbPrinter("QA-210");
  const std::string head = "[Profile]\nFormat = 1\nModel = QA-210\n";
  struct Case {
    const char* name;
    std::string text;
    int diffExit;
    const char* said;  // on standard error
  } cases[] = {
      {"truncated", head + "[Page 100]\n21 = 0\n22 = 1", 1, "cut short"},
      {"damaged", head + "[Page 100]\n21 = zero\n[End]\n", 1, "line 5: the value of 21 is not a number"},
      {"utf16", std::string("\xFF\xFE[\0P\0", 6), 1, "UTF-16"},
      {"latin1", head + "# Zeilenabst\xE4nde\n[End]\n", 1, "not UTF-8"},
      {"other model", "[Profile]\nFormat = 1\nModel = QA-990\n[Page 100]\n21 = 0\n[End]\n", 1, "--force"},
      {"unknown item", head + "[Page 100]\n21 = 0\n9E = 1\n[End]\n", 3, "lacks these items of the profile: 100:9E"},
      {"unknown value", head + "[Page 100]\n21 = 5\n[End]\n", 3, "does not list these values of the profile: 100:21 = 5"},
      {"unknown page", head + "[Page 7]\n21 = 0\n[End]\n", 3, "7:21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(root + "/case.profile", c.text);
    Captured r = Run({"diff", "QA-210", root + "/case.profile"});
    EXPECT_EQ(r.ExitCode, c.diffExit) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.said)) << r.Err;
    r = Run({"restore", "QA-210", root + "/case.profile"});
    EXPECT_NE(r.ExitCode, 0) << r.Out << r.Err;
  }
  // --force compares with another model's profile item by item.
  Write(root + "/other.profile", "[Profile]\nFormat = 1\nModel = QA-990\n[Page 100]\n21 = 1\n[End]\n");
  Captured r = Run({"diff", "QA-210", root + "/other.profile", "--force"});
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "100:21")) << r.Out;
  EXPECT_TRUE(SetConnections(p).empty());
}

// --- routes that cannot read back ------------------------------------------------------

// A printer on the network is read and written over its own connection, like
// one on USB: confirmed by reading back, and diff and show read it.
TEST_F(Qvctl, NetworkPrinterIsReadBackAndConfirmed) {
  const int port = simtest::FreeTcpPort();
  AddUsbPrinter("QA-210", {"--tcp", std::to_string(port)});
  cups->AddQueue("QA-210-NET", "socket://127.0.0.1:" + std::to_string(port));
  queues.push_back("QA-210-NET");

  const JsonValue doc = RunJson({"set", "QA-210-NET", "Line spacing=1/8 inch"}, 0);
  EXPECT_EQ(doc["route"].s, "network");
  EXPECT_EQ(doc["items"][0]["status"].s, "confirmed");
  EXPECT_FALSE(doc["items"][0]["from"].IsNull());
  EXPECT_EQ(doc["result"].s, "ok");
  EXPECT_EQ(Get("QA-210", "21"), 1);  // the same printer, seen over USB
  Write(root + "/p.profile", "[Profile]\nFormat = 1\nModel = QA-210\n[Page 100]\n21 = 1\n[End]\n");
  Captured r = Run({"diff", "QA-210-NET", root + "/p.profile"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  r = Run({"show", "QA-210-NET"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

// A queue on a port the program cannot read gets the command as a RAW job
// through CUPS, never called confirmed; what needs a read is refused.
TEST_F(Qvctl, RawQueueGetsARawJobThatIsNeverCalledConfirmed) {
  AddUsbPrinter("QA-210");
  cups->AddQueue("QA-210-RAW", "parallel:/dev/null");
  queues.push_back("QA-210-RAW");

  const JsonValue doc = RunJson({"set", "QA-210-RAW", "Line spacing=1/8 inch"}, 3);
  EXPECT_EQ(doc["route"].s, "raw");
  EXPECT_EQ(doc["items"][0]["status"].s, "unconfirmed");
  EXPECT_TRUE(doc["items"][0]["from"].IsNull());
  EXPECT_EQ(doc["result"].s, "unconfirmed");
  Write(root + "/p.profile", "[Profile]\nFormat = 1\nModel = QA-210\n[Page 100]\n21 = 0\n[End]\n");
  Captured r = Run({"diff", "QA-210-RAW", root + "/p.profile"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Out, "QA-210-RAW: error")) << r.Out;
  r = Run({"show", "QA-210-RAW"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "not on USB")) << r.Err;
}

TEST_F(Qvctl, PortFileGetsTheCommandBytes) {
  AddUsbPrinter("QA-210");
  const std::string port = root + "/port.bin";
  Captured r = Run({"set", "QA-210", "--port", port, "Emulation=OKI 5530SC"});
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "sent, not confirmed (port file " + port + ")")) << r.Out;
  EXPECT_EQ(simtest::ToHex(Slurp(port)), ItemCommand("23", "02"));
  r = Run({"set", "QA-210", "--port", port, "--dry-run", "Emulation=ESC/P2"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(simtest::ToHex(Slurp(port)), ItemCommand("23", "02"));
}

// --- list, show, usage ------------------------------------------------------------------

TEST_F(Qvctl, ListShowsTheQueuesWithAMenu) {
  AddUsbPrinter("QA-210");
  cups->AddQueue("OTHER", "socket://127.0.0.1:9", cups->MakePpd("Acme Laser 5"));
  queues.push_back("OTHER");
  JsonValue doc = RunJson({"list"}, 0);
  ASSERT_EQ(doc["printers"].a.size(), 1u);
  const JsonValue& q = doc["printers"][0];
  EXPECT_EQ(q.Keys(),
            (std::vector<std::string>{"queue", "model", "port", "online", "usb", "menu", "route", "menu_hash"}));
  EXPECT_EQ(q["route"].s, "usb");
  EXPECT_EQ(q["menu_hash"].s, RunJson({"show", "QA-210", "--page", "99"}, 0)["menu_hash"].s);
  EXPECT_EQ(doc["result"].s, "ok");
  EXPECT_EQ(q["queue"].s, "QA-210");
  EXPECT_EQ(q["model"].s, "QA-210");
  EXPECT_EQ(q["port"].s.substr(0, 3), "USB");
  EXPECT_TRUE(q["online"].b);
  EXPECT_TRUE(q["usb"].b);
  doc = RunJson({"list", "--all"}, 0);
  ASSERT_EQ(doc["printers"].a.size(), 2u);
  EXPECT_EQ(doc["printers"][0]["queue"].s, "OTHER");
  EXPECT_FALSE(doc["printers"][0]["menu"].b);
  EXPECT_TRUE(doc["printers"][0]["route"].IsNull());
  EXPECT_TRUE(doc["printers"][0]["menu_hash"].IsNull());
}

TEST_F(Qvctl, ShowReadsEveryPageOrOne) {
  AddUsbPrinter("QA-210");
  JsonValue doc = RunJson({"show", "QA-210"}, 0);
  EXPECT_EQ(doc.Keys(),
            (std::vector<std::string>{"printer", "model", "menu_hash", "port", "route", "items", "result"}));
  ASSERT_EQ(doc["items"].a.size(), 44u);
  const JsonValue& first = doc["items"][0];
  EXPECT_EQ(first.Keys(),
            (std::vector<std::string>{"page", "index", "key", "name", "title", "value", "value_title"}));
  EXPECT_EQ(first["page"].n, 100);
  EXPECT_EQ(first["key"].s, "21");
  EXPECT_EQ(first["value_title"].s, "1/6 inch (4.23 mm)");
  doc = RunJson({"show", "QA-210", "--page", "99"}, 0);
  ASSERT_EQ(doc["items"].a.size(), 8u);
  EXPECT_EQ(doc["items"][1]["value"].n, 0xFFFFFF);
  Captured r = Run({"show", "QA-210", "--page", "7"});
  EXPECT_EQ(r.ExitCode, 2);
}

TEST(QvctlUsage, HelpVersionAndBadUsage) {
  for (const char* command : {"list", "show", "get", "set", "backup", "restore", "diff"}) {
    SCOPED_TRACE(command);
    Captured r = RunCapture({QVCTL, command, "--help"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Out.starts_with(std::string("Usage: qvctl ") + command)) << r.Out;
    EXPECT_TRUE(r.Err.empty());
  }
  Captured r = RunCapture({QVCTL, "--version"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(r.Out.starts_with("qvctl ")) << r.Out;
  EXPECT_NE(r.Out.find("\nLicense: Apache-2.0\n"), std::string::npos) << r.Out;
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"set", "QA-210"}, {"set", "QA-210", "21"}, {"backup", "QA-210"},
           {"diff", "profile"}, {"show", "QA-210", "--dry-run"}, {"get", "--page"}, {"list", "extra"}}) {
    bad.insert(bad.begin(), QVCTL);
    r = RunCapture(bad);
    EXPECT_EQ(r.ExitCode, 2) << bad.size();
    EXPECT_TRUE(r.Out.empty()) << r.Out;
    EXPECT_FALSE(r.Err.empty());
  }
}

// With --json every run prints exactly one document, whatever stops it,
// and its result matches the exit status.
TEST(QvctlUsage, EveryJsonRunIsOneDocumentWhoseResultMatchesTheExit) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string result;
    std::string message;  // a part of the one message, "" for none
  };
  const std::vector<Case> cases{
      {{"--json"}, 2, "usage", "no command given"},
      {{"--json", "frobnicate"}, 2, "usage", "unknown command 'frobnicate'"},
      {{"list", "--json", "--frob"}, 2, "usage", "unknown option --frob"},
      {{"--frob", "--json", "list"}, 2, "usage", "unknown option --frob"},
      {{"show", "--json", "--page"}, 2, "usage", "option --page needs a value"},
      {{"show", "--json", "--json"}, 2, "usage", "option --json given twice"},
      {{"set", "--json", "QA-210", "21"}, 2, "usage", "\"21\" is not ITEM=VALUE"},
      {{"diff", "--json", "--jobs", "0", "Q", "f"}, 2, "usage", "--jobs takes a whole number"},
      {{"show", "--json", "--page", "7", "Q"}, 2, "usage", "--page takes"},
      {{"diff", "--json", "Q", "/nonexistent/p.profile"}, 1, "error", "/nonexistent/p.profile"},
      {{"--version", "--json"}, 0, "ok", ""},
      {{"--json", "--help"}, 0, "ok", ""},
      {{"restore", "--help", "--json"}, 0, "ok", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), QVCTL);
    const Captured r = RunCapture(argv);
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(r.ExitCode, c.exit) << r.Err;
    JsonValue doc;
    try {
      doc = ParseJson(r.Out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << r.Out;
      continue;
    }
    EXPECT_EQ(doc["result"].s, c.result);
    if (c.message.empty()) {
      EXPECT_TRUE(r.Err.empty()) << r.Err;
      continue;
    }
    ASSERT_TRUE(doc.Has("messages")) << r.Out;
    ASSERT_EQ(doc["messages"].a.size(), 1u) << r.Out;
    EXPECT_TRUE(Contains(doc["messages"][0].s, c.message)) << doc["messages"][0].s;
  }
  EXPECT_EQ(ParseJson(RunCapture({QVCTL, "--version", "--json"}).Out)["version"].s.find('\n'), std::string::npos);
  EXPECT_TRUE(Contains(ParseJson(RunCapture({QVCTL, "diff", "--json", "--help"}).Out)["help"].s, "Usage: qvctl diff"));
}

// --jobs takes a whole number from 1, for the commands that work on several
// printers; anything else is refused before a printer or a file is touched.
TEST(QvctlUsage, BadJobsValuesAreRefused) {
  for (const char* jobs : {"0", "-1", "x", "", "1.5", "+2", " 3", "3 ", "0x4", "99999999999999999999999"}) {
    for (const char* command : {"diff", "restore", "show", "get"}) {
      SCOPED_TRACE(std::string(command) + " --jobs '" + jobs + "'");
      std::vector<std::string> argv{QVCTL, command, "--jobs", jobs, "NoSuchQueue", "/nonexistent/profile"};
      if (std::string(command) == "get") argv.back() = "21";
      const Captured r = RunCapture(argv);
      EXPECT_EQ(r.ExitCode, 2);
      EXPECT_TRUE(r.Out.empty()) << r.Out;
      EXPECT_TRUE(Contains(r.Err, "qvctl: --jobs takes a whole number from 1, not \"" + std::string(jobs) + "\""))
          << r.Err;
      EXPECT_TRUE(Contains(r.Err, std::string("Try 'qvctl ") + command + " --help'.")) << r.Err;
    }
  }
  // Only the commands that take several printers take it.
  for (const char* command : {"set", "backup", "list"}) {
    const Captured r = RunCapture({QVCTL, command, "--jobs", "2"});
    EXPECT_EQ(r.ExitCode, 2) << command;
    EXPECT_TRUE(Contains(r.Err, "unknown option --jobs")) << r.Err;
  }
}

}  // namespace
