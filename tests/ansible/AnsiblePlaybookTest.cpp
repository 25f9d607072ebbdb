// The collection qvsettings.printers as administrators use it: the real
// ansible-playbook against localhost (ansible_connection=local), several
// hosts in one inventory each with a printer of its own (qvprinter-sim
// behind libvxr_rw.so and a queue of a private CUPS server), the built
// qvctl on the PATH. The README's playbooks are run as they stand there.
// Results are read as JSON (callback_plugins/results_json.py); the simulators' logs show
// every byte a printer got.
#include "CupsServer.h"
#include "base/FileUtil.h"
#include "JsonReader.h"
#include "PortNames.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using qv::test::CupsServer;
using qv::test::ScopedEnv;
using qvctltest::JsonValue;
using qvctltest::ParseJson;

namespace {

std::string Slurp(const std::string& path) { return qv::ReadWholeFile(path).value_or(""); }

void Write(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kEnter = "1B 1D 1E 05 01 1B 1D 1F";
std::string ItemCommand(const std::string& code, const std::string& valueBytes) {
  return kEnter + " 1B 1D 1E 00 " + code + " " + valueBytes + " 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F";
}

// The playbooks of the README: each ```yaml block whose first line is
// "# ansible-playbook -i branches.ini NAME.yml", by NAME.yml.
std::map<std::string, std::string> ReadmePlaybooks() {
  std::map<std::string, std::string> books;
  std::istringstream in(Slurp(QV_README));
  std::string line, name, text;
  bool inBlock = false;
  const std::string head = "# ansible-playbook -i branches.ini ";
  while (std::getline(in, line)) {
    if (!inBlock && line == "```yaml") {
      inBlock = true;
      name.clear();
      text.clear();
    } else if (inBlock && line == "```") {
      inBlock = false;
      if (!name.empty()) books[name] = text;
    } else if (inBlock) {
      if (text.empty() && line.starts_with(head)) name = line.substr(head.size());
      text += line + "\n";
    }
  }
  return books;
}

// One run of ansible-playbook with the results_json callback: its exit status, the
// results by task (in order) and host, and the stats by host.
struct PlayRun {
  int exit = -1;
  std::string out, err;
  JsonValue doc;
  // The result of the task of that name (the first one) on a host.
  const JsonValue& Result(const std::string& task, const std::string& host) const {
    for (const JsonValue& play : doc["plays"].a)
      for (const JsonValue& t : play["tasks"].a)
        if (t["task"]["name"].s == task) return t["hosts"][host];
    throw std::out_of_range("no task " + task + " in\n" + out);
  }
  std::int64_t Stat(const std::string& host, const std::string& what) const {
    const JsonValue& s = doc["stats"][host];
    return s.Has(what) ? s[what].n : 0;
  }
};

class AnsibleFleet : public ::testing::Test {
 protected:
  struct Printer {
    std::string queue, socket, log;
    std::unique_ptr<simtest::SimProcess> sim;
  };

  void SetUp() override {
    cups = &CupsServer::Shared();
    root = dir.Path();
    ::mkdir((root + "/run").c_str(), 0700);
    Write(root + "/drivers/3/QA-210_Settings.Dat", Slurp(QV_SAMPLE_MENU));
    fs::create_directories(root + "/collections/ansible_collections/qvsettings");
    fs::create_directory_symlink(QV_COLLECTION, root + "/collections/ansible_collections/qvsettings/printers");
    Write(root + "/ansible.cfg", "[defaults]\nforks = 10\nretry_files_enabled = false\n");
    const char* path = std::getenv("PATH");
    env.emplace_back("PATH", std::string(QV_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin"));
    env.emplace_back("QV_DRIVER_DIR", root + "/drivers");
    env.emplace_back("XDG_RUNTIME_DIR", root + "/run");
    env.emplace_back("QV_USB_PORTS_FILE", root + "/usb-ports.ini");
    env.emplace_back("VXR_RW_VIRTUAL", root + "/virtual.ini");
    // Ansible needs a UTF-8 locale that is there; qvctl then speaks English.
    env.emplace_back("LANG", "C.UTF-8");
    env.emplace_back("LC_ALL", std::nullopt);
    env.emplace_back("LC_MESSAGES", std::nullopt);
    env.emplace_back("ANSIBLE_CONFIG", root + "/ansible.cfg");
    env.emplace_back("ANSIBLE_COLLECTIONS_PATH", root + "/collections");
    env.emplace_back("ANSIBLE_LOCAL_TEMP", root + "/ansible-tmp");
    env.emplace_back("ANSIBLE_REMOTE_TEMP", root + "/ansible-tmp");
    env.emplace_back("ANSIBLE_NOCOLOR", "1");
    env.emplace_back("ANSIBLE_CALLBACK_PLUGINS", QV_CALLBACKS);
    env.emplace_back("ANSIBLE_STDOUT_CALLBACK", "results_json");
  }
  void TearDown() override {
    for (const std::string& q : queues) cups->RemoveQueue(q);
    printers.clear();
    while (!env.empty()) env.pop_back();
  }

  // A virtual USB printer with a simulator and a queue of its own.
  Printer& AddPrinter(const std::string& queue, std::vector<std::string> simExtra = {}) {
    auto p = std::make_unique<Printer>();
    p->queue = queue;
    p->socket = root + "/" + queue + ".sock";
    p->log = root + "/" + queue + ".log";
    p->sim = std::make_unique<simtest::SimProcess>();
    std::vector<std::string> args{"--socket", p->socket, "--menu", QV_SAMPLE_MENU, "--log", p->log};
    args.insert(args.end(), simExtra.begin(), simExtra.end());
    EXPECT_TRUE(p->sim->Start(args)) << p->sim->Error();
    printers.push_back(std::move(p));
    std::string ini;
    for (std::size_t i = 0; i < printers.size(); ++i)
      ini += "[" + printers[i]->queue + "]\nSocket=" + printers[i]->socket + "\nDeviceID=" + DeviceId(i) + "\n";
    Write(root + "/virtual.ini", ini);
    const std::size_t i = printers.size() - 1;
    cups->AddQueue(queue, qv::MakeUsbDeviceUri(DeviceId(i), Serial(i)));
    queues.push_back(queue);
    return *printers.back();
  }
  static std::string Serial(std::size_t i) { return "VQ" + std::to_string(2000 + i); }
  static std::string DeviceId(std::size_t i) { return "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:" + Serial(i) + ";"; }

  // Hosts pc1 ... pcN of the group branch_pcs, each with `queue` its own.
  void WriteInventory(const std::vector<std::pair<std::string, std::string>>& hostQueues) {
    std::string ini = "[branch_pcs]\n";
    for (const auto& [host, queue] : hostQueues)
      ini += host + " ansible_connection=local ansible_python_interpreter=/usr/bin/python3 queue=" + queue + "\n";
    Write(root + "/branches.ini", ini);
  }

  PlayRun Play(const std::string& playbook, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"ansible-playbook", "-i", root + "/branches.ini", root + "/" + playbook};
    argv.insert(argv.end(), extra.begin(), extra.end());
    qv::test::RunOptions options;
    options.separateErr = true;
    options.limit = std::chrono::seconds(240);
    const qv::test::ProgramResult r = qv::test::RunProgram(argv, options);
    PlayRun run;
    run.exit = r.ExitCode;
    run.out = r.Out;
    run.err = r.Err;
    try {
      run.doc = ParseJson(r.Out.substr(std::min(r.Out.find('{'), r.Out.size())));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << r.Out << r.Err;
    }
    return run;
  }

  // The connections that carried a setting, one line each (stops the printer).
  std::vector<std::string> SetConnections(Printer& p) {
    p.sim->Stop(SIGTERM);
    std::vector<std::string> sets;
    std::istringstream in(Slurp(p.log));
    for (std::string line; std::getline(in, line);)
      if (Contains(line, kEnter)) sets.push_back(line);
    return sets;
  }
  // Changes a value behind Ansible's back, as the printer's panel would.
  static void ChangeOnPanel(const Printer& p, const std::string& code, const std::string& valueBytes) {
    simtest::Transact(p.socket, simtest::Hex(ItemCommand(code, valueBytes)));
  }
  // The profile of a printer, made with qvctl backup.
  void Backup(const Printer& p, const std::string& file) {
    fs::create_directories(fs::path(file).parent_path());
    const auto r = qv::test::RunProgram({std::string(QV_BIN_DIR) + "/qvctl", "backup", p.queue, "-o", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Out;
  }

  qv::test::TempDir dir;
  std::string root;
  CupsServer* cups = nullptr;
  std::list<ScopedEnv> env;  // restored last first
  std::vector<std::unique_ptr<Printer>> printers;
  std::vector<std::string> queues;
};

// The README's drift check and restore over three hosts: clean, drift on
// one, --check (nothing sent), --check --diff, checked fails that host only,
// the real run writes the one item there, and a second run changes nothing.
TEST_F(AnsibleFleet, ReadmePlaybooksOverThreeHosts) {
  const auto books = ReadmePlaybooks();
  ASSERT_TRUE(books.count("printer-drift.yml") && books.count("printer-restore.yml") &&
              books.count("printer-speed.yml"));
  for (const auto& [name, text] : books) Write(root + "/" + name, text);
  Printer& a = AddPrinter("BRANCH-A");
  Printer& b = AddPrinter("BRANCH-B");
  Printer& c = AddPrinter("BRANCH-C");
  WriteInventory({{"pc1", "BRANCH-A"}, {"pc2", "BRANCH-B"}, {"pc3", "BRANCH-C"}});
  // Each host sees every queue of the one CUPS server; "all" would be every
  // printer on each host, so each host is given its own.
  for (const auto& [name, text] : books) {
    std::string own = text;
    for (std::size_t at; (at = own.find("printer: all")) != std::string::npos;)
      own.replace(at, 12, "printer: \"{{ queue }}\"");
    Write(root + "/" + name, own);
  }
  Backup(a, root + "/profiles/passbook-QA-210.profile");
  const std::vector<std::string> hosts{"pc1", "pc2", "pc3"};

  PlayRun run = Play("printer-drift.yml");
  EXPECT_EQ(run.exit, 0) << run.out << run.err;
  for (const auto& h : hosts) {
    EXPECT_EQ(run.Stat(h, "failures"), 0) << h;
    EXPECT_EQ(run.Stat(h, "changed"), 0) << h;
  }

  ChangeOnPanel(b, "21", "01");  // line spacing 1/8 inch on pc2's printer
  run = Play("printer-restore.yml", {"--check", "--diff"});
  EXPECT_EQ(run.exit, 0) << run.out << run.err;
  EXPECT_EQ(run.Stat("pc1", "changed"), 0);
  EXPECT_EQ(run.Stat("pc2", "changed"), 1);
  EXPECT_EQ(run.Stat("pc3", "changed"), 0);
  const JsonValue& checked = run.Result("Restore the branch profile where it drifted", "pc2");
  EXPECT_TRUE(checked["changed"].b);
  ASSERT_EQ(checked["diff"].a.size(), 1u) << run.out;
  EXPECT_EQ(checked["diff"][0]["before"].s, "100:21 Line spacing = 1/8 inch (3.18 mm) [1]\n");
  EXPECT_EQ(checked["diff"][0]["after"].s, "100:21 Line spacing = 1/6 inch (4.23 mm) [0]\n");
  EXPECT_EQ(checked["printers"][0]["items"][0]["status"].s, "would-send");
  EXPECT_EQ(run.Result("The printers that were changed", "pc2")["msg"][0].s, "BRANCH-B");

  run = Play("printer-drift.yml");
  EXPECT_NE(run.exit, 0);
  EXPECT_EQ(run.Stat("pc1", "failures"), 0);
  EXPECT_EQ(run.Stat("pc2", "failures"), 1);
  EXPECT_EQ(run.Stat("pc3", "failures"), 0);
  const JsonValue& drift = run.Result("Every printer holds the branch profile", "pc2");
  EXPECT_TRUE(Contains(drift["msg"].s, "BRANCH-B: drifted: 100:21 (Line spacing) is 1/8 inch")) << drift["msg"].s;
  EXPECT_EQ(drift["printers"][0]["drift"][0]["key"].s, "21");

  run = Play("printer-restore.yml");
  EXPECT_EQ(run.exit, 0) << run.out;
  EXPECT_EQ(run.Stat("pc1", "changed"), 0);
  EXPECT_EQ(run.Stat("pc2", "changed"), 1);
  EXPECT_EQ(run.Result("Restore the branch profile where it drifted", "pc2")["printers"][0]["items"][0]["status"].s,
            "confirmed");
  run = Play("printer-restore.yml");
  EXPECT_EQ(run.exit, 0) << run.out;
  for (const auto& h : hosts) EXPECT_EQ(run.Stat(h, "changed"), 0) << h;

  // The set example: changed once, then not; its report names the menus.
  run = Play("printer-speed.yml");
  EXPECT_EQ(run.exit, 0) << run.out;
  for (const auto& h : hosts) EXPECT_EQ(run.Stat(h, "changed"), 1) << h;
  const JsonValue& info = run.Result("The printers of the branch", "pc1");
  EXPECT_TRUE(info["printers"][0]["menu_hash"].s.starts_with("crc32:")) << run.out;
  run = Play("printer-speed.yml", {"--check"});
  for (const auto& h : hosts) EXPECT_EQ(run.Stat(h, "changed"), 0) << h;

  // Only the real runs wrote, and only what differed.
  const std::string speedLow = ItemCommand("28", "02");
  EXPECT_EQ(SetConnections(a), std::vector<std::string>{speedLow});
  EXPECT_EQ(SetConnections(b), (std::vector<std::string>{ItemCommand("21", "01"),  // the panel
                                                          ItemCommand("21", "00"), speedLow}));
  EXPECT_EQ(SetConnections(c), std::vector<std::string>{speedLow});
}

// Every fault fails its task with the printer and the item named, and
// nothing half-done is reported as changed. One play, a task per row.
TEST_F(AnsibleFleet, FaultsFailTheTaskWithThePrinterAndItemNamed) {
  Printer& good = AddPrinter("QA-GOOD");
  AddPrinter("QA-OFF");
  cups->StopQueue("QA-OFF");
  Printer& gone = AddPrinter("QA-GONE", {"--fault", "no-read-back"});
  // A queue whose printer cannot be read: its jobs go out through the
  // parallel port.
  cups->AddQueue("QA-RAW", "parallel:/dev/null");
  queues.push_back("QA-RAW");
  WriteInventory({{"pc1", "QA-GOOD"}});
  Write(root + "/old-qvctl", "#!/bin/sh\necho '{\"printers\": []}'\n");
  fs::permissions(root + "/old-qvctl", fs::perms::owner_all);
  const std::string head = "[Profile]\nFormat = 1\nModel = QA-210\n";

  struct Row {
    std::string name;     // the task's name
    std::string task;     // the module and its options, YAML at the task's level
    bool fails;
    std::vector<std::string> message;  // parts of the message
  };
  const std::vector<Row> rows{
      {"unknown item", "printer_settings: {printer: QA-GOOD, settings: {Bogus item: 1}}", true,
       {"QA-GOOD", "Bogus item"}},
      {"unknown value", "printer_settings: {printer: QA-GOOD, settings: {Line spacing: 7/8 inch}}", true,
       {"QA-GOOD", "7/8 inch"}},
      {"value the menu lacks", "printer_profile: {printer: QA-GOOD, profile: \"" + head +
           "[Page 100]\\n21 = 9\\n[End]\\n\"}", true, {"QA-GOOD", "21"}},
      {"damaged profile", "printer_profile: {printer: QA-GOOD, profile: \"" + head +
           "[Page 100]\\n21 = \\n~~~\\n[End]\\n\"}", true, {"QA-GOOD", "the profile cannot be used", "line"}},
      {"another model", "printer_profile: {printer: QA-GOOD, profile: \"[Profile]\\nFormat = 1\\nModel = QX-9\\n"
           "[Page 100]\\n21 = 0\\n[End]\\n\"}", true, {"QA-GOOD", "QX-9"}},
      {"another model allowed", "printer_profile: {printer: QA-GOOD, allow_other_model: true, profile: \""
           "[Profile]\\nFormat = 1\\nModel = QX-9\\n[Page 100]\\n21 = 1\\n[End]\\n\"}", false, {}},
      {"qvctl missing", "printer_info: {qvctl: /nonexistent/qvctl}", true, {"/nonexistent/qvctl", "not installed"}},
      {"qvctl too old", "printer_info: {qvctl: " + root + "/old-qvctl}", true, {"too old", "'result'"}},
      {"printer offline", "printer_settings: {printer: QA-OFF, settings: {Line spacing: 1/8 inch}}", true,
       {"QA-OFF"}},
      {"printer gone after the write", "printer_settings: {printer: QA-GONE, settings: {Line spacing: 1/8 inch}}",
       true, {"QA-GONE", "100:21 (Line spacing)", "read-back"}},
      {"no read-back", "printer_settings: {printer: QA-RAW, settings: {Line spacing: 1/8 inch}}", true,
       {"QA-RAW", "100:21 (Line spacing)", "allow_unconfirmed"}},
      {"no read-back allowed",
       "printer_settings: {printer: QA-RAW, allow_unconfirmed: true, settings: {Line spacing: 1/8 inch}}", false,
       {}},
  };
  std::string book = "- hosts: branch_pcs\n  gather_facts: false\n  tasks:\n";
  for (const Row& row : rows)
    book += "    - name: " + row.name + "\n      qvsettings.printers." + row.task + "\n      ignore_errors: true\n";
  Write(root + "/faults.yml", book);
  const PlayRun run = Play("faults.yml");
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const JsonValue& r = run.Result(row.name, "pc1");
    const bool failed = r.Has("failed") && r["failed"].b;
    EXPECT_EQ(failed, row.fails) << (r.Has("msg") ? r["msg"].s : run.out);
    if (!row.fails) continue;
    for (const std::string& part : row.message) EXPECT_TRUE(Contains(r["msg"].s, part)) << r["msg"].s;
    // changed: only for values sent where nothing can read them back (for
    // all the task knows); a value the printer did not confirm is not.
    const bool sent = row.name == "no read-back";
    EXPECT_EQ(r.Has("changed") && r["changed"].b, sent) << r["msg"].s;
  }
  const JsonValue& net = run.Result("no read-back allowed", "pc1");
  EXPECT_TRUE(net["changed"].b);
  EXPECT_EQ(net["printers"][0]["changed"].s, "unknown");
  EXPECT_EQ(net["printers"][0]["route"].s, "raw");
  // Nothing was sent for a refused name, value or profile; the other model's
  // profile went where it was allowed.
  EXPECT_EQ(SetConnections(good), std::vector<std::string>{ItemCommand("21", "01")});
  EXPECT_EQ(SetConnections(gone), std::vector<std::string>{ItemCommand("21", "01")});
}

// The collection's documentation as ansible-doc shows it, for every module.
TEST(AnsibleCollection, AnsibleDocReadsEveryModule) {
  qv::test::TempDir dir;
  fs::create_directories(dir.Path() + "/ansible_collections/qvsettings");
  fs::create_directory_symlink(QV_COLLECTION, dir.Path() + "/ansible_collections/qvsettings/printers");
  ScopedEnv collections("ANSIBLE_COLLECTIONS_PATH", dir.Path());
  ScopedEnv temp("ANSIBLE_LOCAL_TEMP", dir.Path() + "/tmp");
  for (const char* module : {"printer_info", "printer_settings", "printer_profile"}) {
    SCOPED_TRACE(module);
    const auto r = qv::test::RunProgram({"ansible-doc", "--json", std::string("qvsettings.printers.") + module});
    ASSERT_EQ(r.ExitCode, 0) << r.Out;
    const JsonValue doc = ParseJson(r.Out.substr(std::min(r.Out.find('{'), r.Out.size())));
    const JsonValue& m = doc[std::string("qvsettings.printers.") + module];
    EXPECT_EQ(m["doc"]["module"].s, module);
    EXPECT_FALSE(m["examples"].s.empty());
    EXPECT_TRUE(m["return"].Has("printers"));
  }
}

}  // namespace
