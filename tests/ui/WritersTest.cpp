// Every writer of the program against the same printer events: the item,
// group and card dialogs, the window's Restore, and qvctl's set and
// restore. Each event is a row; each writer must come to the same outcome
// for it (a writer that skipped the read-back would call an unanswered one
// confirmed).
#include "CardDialog.h"
#include "GroupDialog.h"
#include "ItemDialog.h"
#include "JsonReader.h"
#include "ProfileDialog.h"
#include "RunProgram.h"
#include "UiFixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <memory>
#include <ostream>

namespace {

using namespace uitest;

// The printer's set frame of one item: "23 01" sets emulation to 1.
void SetOnPrinter(const std::string& socket, const std::string& item) {
  simtest::Transact(socket, simtest::Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 " + item +
                                         " 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F"));
}

class Writers : public UiPrinterTest {
 public:
  void TearDown() override {
    item.reset();
    UiPrinterTest::TearDown();
  }

  // What a dialog's messages say of its set.
  std::string OutcomeOfMessages(bool silentIsConfirmed) const {
    std::string outcome = silentIsConfirmed ? "confirmed" : "nothing told";
    for (const Message& m : frontEnd.Messages) {
      if (m.Text == qv::g_GlobalString.SetPrinterSuccess) outcome = "confirmed";
      else if (m.Text == qv::g_GlobalString.SetPrinterTimeout) outcome = "not-read-back";
      else if (m.Text == qv::g_GlobalString.SetPrinterFail) outcome = "failed";
      else outcome = "told: " + m.Text;
    }
    return outcome;
  }
  static std::string OutcomeOfStatus(qv::ChangeStatus status) {
    switch (status) {
      case qv::ChangeStatus::Failed:
      case qv::ChangeStatus::NotSent: return "failed";
      default: return qv::StatusKey(status);
    }
  }

  // The item dialog of run mode 1 on emulation (100:23), set to entry 1.
  qv::ui::ItemDialog& ItemOn(std::int32_t index) {
    state.page = qv::kPageBaseItemDialog;
    state.currentItem = index;
    item = std::make_unique<qv::ui::ItemDialog>(*session, frontEnd, state);
    return *item;
  }

  std::string ItemDialogSet(const std::function<void()>& event) {
    qv::ui::ItemDialog& d = ItemOn(2);
    d.show();
    uitest::WaitForJobs();
    d.choiceButtons->button(1)->click();
    event();
    frontEnd.Messages.clear();
    d.onSetClicked();
    WaitForJobs();
    return OutcomeOfMessages(false);
  }

  // Sub group 1, its third item (72: 0/1) set to 1.
  std::string GroupDialogSet(const std::function<void()>& event) {
    qv::ui::GroupDialog& g = ItemOn(11).SubGroupDialog();
    g.SetParameters("On", 1);
    g.show();
    uitest::WaitForJobs();
    g.valueLists[2]->setCurrentRow(1);
    event();
    frontEnd.Messages.clear();
    g.setButton->click();
    WaitForJobs();
    return OutcomeOfMessages(false);
  }

  // The layout without the height: top of form 5/60 inch, left margin 2.
  std::string CardDialogSet(const std::function<void()>& event) {
    qv::ui::CardDialog& c = ItemOn(13).CardSettingsDialog();
    c.UseLayoutWithHeight(false);
    c.show();
    uitest::WaitForJobs();
    c.topOfFormList->setCurrentRow(5 - qv::kCardTopOfFormMin);
    c.leftMarginList->setCurrentRow(2);
    event();
    frontEnd.Messages.clear();
    c.setButton->click();
    WaitForJobs();
    return OutcomeOfMessages(true);  // the card dialog says nothing of a confirmed set
  }

  // A profile that holds emulation 1 where the printer holds 0.
  // (A read after each set of the test's own, which a printer that leaves
  // the first read after a set unanswered spends on it.)
  std::string ProfileWithEmulationOne() {
    SetOnPrinter(socket, "23 01");
    PrinterValue(0x23);
    const std::string path = dir.File("one.qvprofile");
    bool saved = false;
    qv::ui::SaveSettingsProfile(*session, frontEnd, path, nullptr, [&saved](bool ok) { saved = ok; });
    EXPECT_TRUE(WaitForJobs() && saved);
    SetOnPrinter(socket, "23 00");
    PrinterValue(0x23);
    return path;
  }

  std::string WindowRestore(const std::function<void()>& event) {
    const std::string path = ProfileWithEmulationOne();
    qv::ui::ProfileDialog restore(*session, frontEnd, qv::ui::ProfileDialog::Mode::Restore);
    restore.Load(path);
    WaitForJobs();
    if (!restore.Loaded()) return "not loaded";
    event();
    frontEnd.Messages.clear();
    restore.onRestoreClicked();
    WaitForJobs();
    if (!restore.Report() || restore.Report()->Outcomes.size() != 1) return "no report";
    return OutcomeOfStatus(restore.Report()->Outcomes[0].Status);
  }

  std::string Qvctl(std::vector<std::string> args, const std::function<void()>& event) {
    if (!driverMenus) UseDriverMenus();
    driverMenus = true;
    event();
    args.insert(args.begin(), QVCTL);
    args.push_back("--json");
    qv::test::RunOptions options;
    options.separateErr = true;
    const qv::test::ProgramResult r = qv::test::RunProgram(args, options);
    if (r.ExitCode == 1) return "failed";
    try {
      // set: its items; restore: per printer every item of the profile.
      const qvctltest::JsonValue doc = qvctltest::ParseJson(r.Out);
      const qvctltest::JsonValue& items = doc.Has("printers") ? doc["printers"][0]["items"] : doc["items"];
      for (const qvctltest::JsonValue& item : items.a) {
        if (item["key"].s != "23") continue;
        const std::string status = item["status"].s;
        return status == "not-sent" ? "failed" : status;
      }
      return "no item 23";
    } catch (const std::exception& e) {
      return std::string("no document: ") + e.what() + "\n" + r.Out + r.Err;
    }
  }
  std::string QvctlSet(const std::function<void()>& event) { return Qvctl({"set", "QA-210", "23=1"}, event); }
  std::string QvctlRestore(const std::function<void()>& event) {
    const std::string path = ProfileWithEmulationOne();
    return Qvctl({"restore", "QA-210", path}, event);
  }

  std::unique_ptr<qv::ui::ItemDialog> item;
  bool driverMenus = false;
};

// One printer event: each is a test of its own, so that the events run side
// by side.
struct WriterEvent {
  const char* key;
  const char* name;
  std::vector<std::string> printer;  // the simulator's options
  bool vanishes;                     // the printer goes before the write
  const char* outcome;
};

void PrintTo(const WriterEvent& e, std::ostream* os) { *os << e.key; }

class WritersOnEvent : public Writers, public ::testing::WithParamInterface<WriterEvent> {};

TEST_P(WritersOnEvent, EveryWriterReportsTheSameOutcome) {
  const WriterEvent& e = GetParam();
  using Writer = std::string (Writers::*)(const std::function<void()>&);
  const std::pair<const char*, Writer> writers[] = {
      {"item dialog", &Writers::ItemDialogSet},   {"group dialog", &Writers::GroupDialogSet},
      {"card dialog", &Writers::CardDialogSet},   {"window restore", &Writers::WindowRestore},
      {"qvctl set", &Writers::QvctlSet},          {"qvctl restore", &Writers::QvctlRestore},
  };
  for (const auto& [name, writer] : writers) {
    SCOPED_TRACE(std::string(e.name) + ", " + name);
    StopPrinter();
    StartPrinter(e.printer);
    const std::string outcome = (this->*writer)([&] {
      if (e.vanishes) StopPrinter();
    });
    EXPECT_EQ(outcome, e.outcome);
    item.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, WritersOnEvent,
    ::testing::Values(
        WriterEvent{"Answers", "answers", {}, false, "confirmed"},
        WriterEvent{"ReadBackUnanswered", "takes the value, leaves the read-back unanswered",
                    {"--fault", "no-read-back"}, false, "not-read-back"},
        WriterEvent{"VanishesBeforeTheWrite", "vanishes before the write", {}, true, "failed"}),
    [](const ::testing::TestParamInfo<WriterEvent>& info) { return std::string(info.param.key); });

}  // namespace
