// Settings profiles in the main window against the virtual printer: Save,
// Compare and Restore on real widgets, what the printer receives (its log),
// profiles that cannot be used, a printer that cannot be read back, and
// profiles passed between the window and qvctl both ways.
#include "UiFixture.h"

#include "FileUtil.h"
#include "MainWindow.h"
#include "PrinterProfile.h"
#include "ProfileDialog.h"
#include "RunProgram.h"
#include "SettingsProfile.h"
#include "UiSupport.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using qv::ui::MainWindow;
using qv::ui::ProfileDialog;
using namespace uitest;

namespace {

// Drives the main window and its profile dialog against a simulated printer, and judges the
// outcome by what the widgets show and by the raw bytes in the printer's log. The usual path is to
// save a profile, change the printer directly with SetOnPrinter, load the profile into a dialog
// and check rows, report and log against that known difference. Jobs run on after the call that
// starts them, so WaitForJobs comes before a look at the result. Traffic is counted from a log
// length noted before the action. Recorded messages pile up within a test, so they are cleared
// where a count must cover one step.
const std::string kEnter = "1B 1D 1E 05 01 1B 1D 1F";
const std::string kSave = "1B 1D 1E 05 02 1B 1D 1F";
// Left open on purpose: the item's code and value bytes and the closing 1B 1D 1F are appended to
// it, hence the blank at the end. It also serves as search text for set commands in the log. Its
// fourth byte, 00, keeps it from matching kEnter and kSave, which have 05 there.
const std::string kSetFrame = "1B 1D 1E 00 ";

// Sets items on the printer behind the program's back: "21 01" sets line
// spacing (get and set code 21) to 1.
void SetOnPrinter(const std::string& socket, const std::vector<std::string>& items) {
  // All items share one enter and one save. {"21 01", "22 96 00"} becomes kEnter, the frame with
  // 21 01, the frame with 22 96 00, then kSave, sent in a single transaction.
  std::string hex = kEnter;
  for (const std::string& item : items) hex += " " + kSetFrame + item + " 1B 1D 1F";
  simtest::Transact(socket, simtest::Hex(hex + " " + kSave));
}

// Counts without overlap, since the search resumes behind the match just found. The part must not
// be empty: the position would then never advance and the loop would not end.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A file that cannot be read gives an empty text, so the failure shows up in the caller's check of
// the contents.
std::string Slurp(const std::string& path) { return qv::ReadWholeFile(path).value_or(""); }

class ProfileCommands : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // The folder the file dialogs remember goes to the test's own folder.
    env.emplace_back("XDG_CONFIG_HOME", dir.File("config"));
  }
  void TearDown() override {
    // The window was built on *session and frontEnd, so it goes before the base fixture takes its
    // own things down.
    window.reset();
    UiPrinterTest::TearDown();
  }
  // Builds a window on the session and state of the moment, so a test changes those first. The
  // reference is good until the window is reset or Open is called again.
  MainWindow& Open() {
    state.page = state.startPage = qv::kPageBase;
    window = std::make_unique<MainWindow>(*session, frontEnd, state);
    window->show();
    uitest::WaitForJobs();
    return *window;
  }
  // The caller owns the dialog, which is neither loaded nor shown yet. Most checks read its
  // widgets without putting it on the screen.
  std::unique_ptr<ProfileDialog> Dialog(ProfileDialog::Mode mode) {
    return std::make_unique<ProfileDialog>(*session, frontEnd, mode);
  }
  // What the printer received after `from` connections, as one text, once
  // its log has stopped growing (a line is logged when its connection ends).
  std::string SentSince(std::size_t from) {
    std::vector<std::string> lines = PrinterLog();
    // Five polls in a row, 100 ms apart, must find the same number of lines. Growth at the fourth
    // poll sets the count back to 0, so five more quiet polls have to follow. A check that nothing
    // was sent therefore also waits about half a second for late lines.
    for (int quiet = 0; quiet < 5;) {
      WaitUntil([] { return false; }, 100);
      const std::vector<std::string> now = PrinterLog();
      quiet = now.size() == lines.size() ? quiet + 1 : 0;
      lines = now;
    }
    std::string sent;
    // With no line beyond the first `from` the result is empty, which is how a test proves that
    // the printer was not contacted.
    for (std::size_t i = from; i < lines.size(); ++i) sent += lines[i] + "\n";
    return sent;
  }
  // A profile saved from the printer as it is now.
  std::string SaveProfile(const std::string& name = "saved.qvprofile") {
    const std::string path = dir.File(name);
    bool saved = false;
    // The callback writes to a local variable, so the job has to finish before this method
    // returns.
    qv::ui::SaveSettingsProfile(*session, frontEnd, path, nullptr, [&saved](bool ok) { saved = ok; });
    // The wait stands first in the condition because `saved` is set while it runs. EXPECT is used
    // since an ASSERT needs a function that returns void.
    EXPECT_TRUE(WaitForJobs() && saved);
    return path;
  }
  // Used as the text of failed checks, so that a load that went wrong shows what the user would
  // have been told.
  std::string ErrorsSeen() const {
    std::string all;
    for (const Message& m : frontEnd.Messages)
      if (m.Kind != qv::MessageKind::Information) all += m.Text + "\n";
    return all;
  }

  std::unique_ptr<MainWindow> window;
};

// One full round: save, change the printer, compare, restore, compare again. The last step must
// find no difference, which shows that the restored value is what the printer now reports.
TEST_F(ProfileCommands, SaveChangeCompareRestoreAndCompareAgain) {
  MainWindow& w = Open();
  for (QAction* action : {w.saveProfileAction, w.compareProfileAction, w.restoreProfileAction}) {
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_FALSE(action->shortcut().isEmpty());
  }
  EXPECT_EQ(w.saveProfileAction->text().toStdString(), qv::g_GlobalString.ProfileSave);
  // The design's rules are for the area below the menu bar.
  EXPECT_EQ(w.itemsGroup->y(), 4 + w.MenuBarHeight());

  const std::string path = dir.File("branch.qvprofile");
  bool written = false;
  w.SaveProfileTo(path, [&written](bool ok) { written = ok; });
  ASSERT_TRUE(WaitForJobs() && written) << ErrorsSeen();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Information);
  const qv::ProfileParse saved = qv::ParseSettingsProfile(Slurp(path));
  ASSERT_TRUE(saved.Profile) << saved.Error;
  EXPECT_EQ(saved.Profile->Model, "QA-210");
  EXPECT_EQ(saved.Profile->Printer, "QA-210");
  ASSERT_NE(saved.Profile->Find(100, "21"), nullptr);
  // Item 21 on page 100 is the line spacing, and 0 is its value before the test changes it. The
  // restore further down has to bring back this same 0.
  EXPECT_EQ(saved.Profile->Find(100, "21")->Value, 0);
  EXPECT_EQ(saved.Profile->EntryCount(), 44u);

  // Line spacing changes on the printer: 1/8 inch instead of 1/6.
  SetOnPrinter(socket, {"21 01"});
  // Drops the notice of the successful save, so that the check after the comparison sees only what
  // the comparison itself said.
  frontEnd.Messages.clear();
  {
    auto compare = Dialog(ProfileDialog::Mode::Compare);
    const std::size_t before = PrinterLog(1).size();
    compare->Load(path);
    ASSERT_TRUE(WaitForJobs() && compare->Loaded()) << ErrorsSeen();
    ASSERT_EQ(compare->differenceTable->rowCount(), 1);
    EXPECT_EQ(compare->differenceTable->item(0, 0)->text().toStdString(), "Line spacing");
    // Column 1 holds the printer's present value and column 2 the profile's. The printer was just
    // set to 1, shown as 1/8 inch, while the profile still has 0, shown as 1/6 inch.
    EXPECT_EQ(compare->differenceTable->item(0, 1)->text().toStdString(), "1/8 inch (3.18 mm)");
    EXPECT_EQ(compare->differenceTable->item(0, 2)->text().toStdString(), "1/6 inch (4.23 mm)");
    EXPECT_EQ(compare->differenceTable->item(0, 0)->checkState(), Qt::Unchecked);
    // The row has no tick box at all here: ticking belongs to Restore, where the same row starts
    // out ticked.
    EXPECT_FALSE(compare->differenceTable->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(compare->restoreButton->isVisible());
    EXPECT_TRUE(compare->missingList->isHidden());
    EXPECT_EQ(compare->summaryLabel->text().toStdString(),
              "1 setting differs from the profile branch.qvprofile.");
    // The summary gives just the file name, so the full path has to be found in the tooltip.
    EXPECT_NE(compare->summaryLabel->toolTip().toStdString().find(path), std::string::npos);
    // Compare reads and writes nothing.
    EXPECT_EQ(Count(SentSince(before), kSetFrame), 0u);
  }
  EXPECT_TRUE(frontEnd.Messages.empty()) << ErrorsSeen();

  auto restore = Dialog(ProfileDialog::Mode::Restore);
  restore->Load(path);
  ASSERT_TRUE(WaitForJobs() && restore->Loaded()) << ErrorsSeen();
  ASSERT_EQ(restore->differenceTable->rowCount(), 1);
  EXPECT_EQ(restore->differenceTable->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_TRUE(restore->restoreButton->isEnabled());
  // Noted after the load, so that the reading done for the comparison is not counted as part of
  // the restore.
  const std::size_t before = PrinterLog(1).size();
  restore->onRestoreClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Questions.size(), 1u);  // asked before writing, with the action on its button
  EXPECT_EQ(frontEnd.Questions[0], "Write the ticked setting to the printer?");
  EXPECT_EQ(frontEnd.QuestionActions[0], qv::g_GlobalString.ProfileRestoreButton);
  // There is a report only once a restore has run, so this is asserted before anything in it is
  // read.
  ASSERT_TRUE(restore->Report());
  ASSERT_EQ(restore->Report()->Outcomes.size(), 1u);
  EXPECT_EQ(restore->Report()->Outcomes[0].Status, qv::ChangeStatus::Confirmed);
  ASSERT_EQ(restore->resultList->count(), 1);
  EXPECT_NE(restore->resultList->item(0)->text().toStdString().find(qv::g_GlobalString.ProfileConfirmed),
            std::string::npos);
  EXPECT_FALSE(restore->restoreButton->isEnabled());  // written once
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.ProfileRestored);
  // One set command, for that one item.
  const std::string sent = SentSince(before);
  EXPECT_EQ(Count(sent, kSetFrame), 1u) << sent;
  // The search text joins enter, set and save without a gap, so it also proves their order and
  // that no other item was slipped in between. The value bytes 21 00 are the profile's 0.
  EXPECT_EQ(Count(sent, kEnter + " " + kSetFrame + "21 00 1B 1D 1F " + kSave), 1u) << sent;
  EXPECT_EQ(PrinterValue(0x21), 0);

  auto again = Dialog(ProfileDialog::Mode::Compare);
  again->Load(path);
  ASSERT_TRUE(WaitForJobs() && again->Loaded()) << ErrorsSeen();
  EXPECT_EQ(again->differenceTable->rowCount(), 0);
  EXPECT_EQ(again->summaryLabel->text().toStdString(),
            qv::FormatText(qv::g_GlobalString.ProfileMatches, "branch.qvprofile"));
}

TEST_F(ProfileCommands, AnUntickedItemIsNotSentAndPinsGoAlone) {
  const std::string path = SaveProfile();
  // Line spacing, form length (two bytes) and the pins in use (a mask)
  // change on the printer.
  SetOnPrinter(socket, {"21 01", "22 96 00"});
  simtest::Transact(socket, simtest::Hex(kEnter + " " + kSetFrame + "61 80 00 01 1B 1D 1F " + kSave));
  auto restore = Dialog(ProfileDialog::Mode::Restore);
  restore->Load(path);
  ASSERT_TRUE(WaitForJobs() && restore->Loaded()) << ErrorsSeen();
  ASSERT_EQ(restore->differenceTable->rowCount(), 3);
  // The row is looked up by its title, so the test does not depend on the order of the table. If
  // it is not found, -1 stops the test before a missing item is touched.
  int formLength = -1;
  for (int row = 0; row < 3; ++row)
    if (restore->differenceTable->item(row, 0)->text() == "Form length") formLength = row;
  ASSERT_GE(formLength, 0);
  // Unticking one of three rows leaves two changes, and the report must then have two outcomes,
  // not three with one skipped.
  restore->differenceTable->item(formLength, 0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(restore->TickedChanges().size(), 2u);
  const std::size_t before = PrinterLog(1).size();
  restore->onRestoreClicked();
  WaitForJobs();
  ASSERT_TRUE(restore->Report());
  EXPECT_EQ(restore->Report()->Outcomes.size(), 2u);
  for (const qv::ChangeOutcome& o : restore->Report()->Outcomes) EXPECT_EQ(o.Status, qv::ChangeStatus::Confirmed);
  const std::string sent = SentSince(before);
  // One command for page 100 (line spacing alone), one for the pins alone.
  EXPECT_EQ(Count(sent, kSetFrame), 2u) << sent;
  // The closing bytes right after 21 00 show that no second item shares this frame.
  EXPECT_EQ(Count(sent, kSetFrame + "21 00 1B 1D 1F"), 1u) << sent;
  EXPECT_EQ(Count(sent, kSetFrame + "22 "), 0u) << sent;
  // The pins have an enter and a save of their own around them, so they do not travel in the same
  // sequence as the line spacing.
  EXPECT_EQ(Count(sent, kEnter + " " + kSetFrame + "61 FF FF FF 1B 1D 1F " + kSave), 1u) << sent;
  EXPECT_EQ(PrinterValue(0x22), 150);  // left as the printer had it
}

TEST_F(ProfileCommands, AnotherModelIsNamedAndNeedsTwoConfirmationsToRestore) {
  const std::string own = SaveProfile();
  std::string text = Slurp(own);
  // 14 is the length of "Model = QA-210". The rest of the file stays as it was saved, so the model
  // is what sets it apart from the printer.
  text.replace(text.find("Model = QA-210"), 14, "Model = QX-9");
  const std::string other = dir.File("other.qvprofile");
  std::ofstream(other) << text;
  SetOnPrinter(socket, {"21 01"});
  const std::size_t before = PrinterLog(1).size();
  frontEnd.Messages.clear();

  struct Case {
    ProfileDialog::Mode mode;
    std::deque<bool> answers;
    std::size_t questions;
    bool loaded;
  };
  // Compare asks once and Restore twice, but the second question comes only after a yes to the
  // first: {false} ends after one question, {true, false} after two. A no at either point leaves
  // the dialog unloaded.
  const Case cases[] = {
      {ProfileDialog::Mode::Compare, {false}, 1, false},
      {ProfileDialog::Mode::Compare, {true}, 1, true},
      {ProfileDialog::Mode::Restore, {false}, 1, false},
      {ProfileDialog::Mode::Restore, {true, false}, 2, false},
      {ProfileDialog::Mode::Restore, {true, true}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answers.size()) + " answers");
    frontEnd.Questions.clear();
    // Questions and answers are both set afresh for each case, so nothing left from the case
    // before can be counted or used up.
    frontEnd.Answers = c.answers;
    auto dialog = Dialog(c.mode);
    dialog->Load(other);
    WaitForJobs();
    EXPECT_EQ(dialog->Loaded(), c.loaded);
    ASSERT_EQ(frontEnd.Questions.size(), c.questions);
    for (const std::string& question : frontEnd.Questions) {
      EXPECT_NE(question.find("QX-9"), std::string::npos) << question;
      EXPECT_NE(question.find("QA-210"), std::string::npos) << question;
    }
    if (c.loaded) {
      EXPECT_EQ(dialog->differenceTable->rowCount(), 1);
    }
  }
  // Saying no is a choice, not a failure, so no message may follow it. The yes answers allow
  // loading; nothing is written, as no restore is started here.
  EXPECT_TRUE(frontEnd.Messages.empty()) << ErrorsSeen();
  EXPECT_EQ(Count(SentSince(before), kSetFrame), 0u);
}

TEST_F(ProfileCommands, ProfilesThatCannotBeUsedAreRefusedWithTheReason) {
  const std::string good = Slurp(SaveProfile());
  std::string utf16 = "\xFF\xFE";
  // The braces make a string of two characters, the letter and a zero byte. Behind the mark FF FE
  // this is little-endian UTF-16: "M" becomes 4D 00.
  for (char c : good) utf16 += std::string{c, '\0'};
  struct Case {
    const char* name;
    std::string bytes;
    const char* said;
  };
  // The damaged text keeps its [End], so it is refused for the bad line and not as cut short. The
  // second one stops 40 bytes ahead of [End] and so has no end mark.
  const Case cases[] = {
      {"damaged", good.substr(0, good.find("[Page 100]")) + "this is no line of a profile\n[End]\n", "line "},
      {"cut short", good.substr(0, good.find("[End]") - 40), "cut short"},
      {"utf16", utf16, "UTF-16"},
      {"missing", "", "cannot be read"},
  };
  SetOnPrinter(socket, {"21 01"});
  const std::size_t before = PrinterLog(1).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".qvprofile");
    // Binary mode keeps the bytes as given. For "missing" no file is made, so opening it has to
    // fail.
    if (std::string(c.name) != "missing") std::ofstream(path, std::ios::binary) << c.bytes;
    for (ProfileDialog::Mode mode : {ProfileDialog::Mode::Compare, ProfileDialog::Mode::Restore}) {
      frontEnd.Messages.clear();
      auto dialog = Dialog(mode);
      dialog->Load(path);
      WaitForJobs();
      EXPECT_FALSE(dialog->Loaded());
      ASSERT_EQ(frontEnd.Messages.size(), 1u);
      EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
      EXPECT_NE(frontEnd.Messages[0].Text.find(path), std::string::npos) << frontEnd.Messages[0].Text;
      EXPECT_NE(frontEnd.Messages[0].Text.find(c.said), std::string::npos) << frontEnd.Messages[0].Text;
    }
  }
  // Not even read: the printer got nothing at all.
  EXPECT_EQ(SentSince(before), "");
}

TEST_F(ProfileCommands, ARawRoutePrinterHasTheCommandsDisabledAndSaysWhy) {
  StopPrinter();
  const int tcp = simtest::FreeTcpPort();
  StartPrinter({"--tcp", std::to_string(tcp)});
  cups->RemoveQueue("QA-210");
  // A network printer is read like a USB one now: a parallel port cannot be.
  cups->AddQueue("QA-210", "parallel:/dev/null");
  MainWindow& w = Open();
  const std::string why = qv::FormatText(qv::g_GlobalString.ProfileNoReadBack, "");
  // The reason is compared up to its first bracket, so what is filled in behind it does not
  // matter. Without a bracket the whole text would be compared.
  const std::string head = why.substr(0, why.find('('));
  for (QAction* action : {w.saveProfileAction, w.compareProfileAction, w.restoreProfileAction}) {
    SCOPED_TRACE(action->objectName().toStdString());
    EXPECT_FALSE(action->isEnabled());
    EXPECT_NE(action->toolTip().toStdString().find(head), std::string::npos) << action->toolTip().toStdString();
  }
  // Driven anyway: refused with the same reason, nothing written.
  const std::string path = dir.File("raw.qvprofile");
  // Starts as true, so the check below passes only if the callback really is called with false.
  bool saved = true;
  w.SaveProfileTo(path, [&saved](bool ok) { saved = ok; });
  WaitForJobs();
  EXPECT_FALSE(saved);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_NE(frontEnd.Messages[0].Text.find(head), std::string::npos) << frontEnd.Messages[0].Text;
}

TEST_F(ProfileCommands, AWindowWithoutAPrinterOffersNoProfileCommands) {
  // The session is replaced before Open, because the window takes the session when it is built.
  NewSession("");
  MainWindow& w = Open();
  EXPECT_FALSE(w.saveProfileAction->isEnabled());
  EXPECT_FALSE(w.restoreProfileAction->isEnabled());
  EXPECT_FALSE(w.restoreProfileAction->toolTip().isEmpty());
}

// Faults during a restore: each is told, and what was not written is listed.
TEST_F(ProfileCommands, ReadBackFailureAndAVanishedPrinterAreReportedPerItem) {
  // Saved while the printer still answers normally; both fault cases below restore from this one
  // file.
  const std::string path = SaveProfile();
  SetOnPrinter(socket, {"21 01"});
  {
    SCOPED_TRACE("no read-back");
    StopPrinter();
    StartPrinter({"--fault", "no-read-back"});
    SetOnPrinter(socket, {"21 01"});
    PrinterValue(0x21);  // the read after that set goes unanswered: the next ones are answered
    auto restore = Dialog(ProfileDialog::Mode::Restore);
    restore->Load(path);
    ASSERT_TRUE(WaitForJobs() && restore->Loaded()) << ErrorsSeen();
    frontEnd.Messages.clear();
    restore->onRestoreClicked();
    WaitForJobs();
    ASSERT_TRUE(restore->Report());
    // The value was sent but could not be confirmed. This is told apart from NotSent, and the read
    // at the end of this block shows that the printer did take it.
    EXPECT_EQ(restore->Report()->Outcomes[0].Status, qv::ChangeStatus::NotReadBack);
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
    EXPECT_EQ(frontEnd.Messages[0].Text, qv::OneLineText(qv::g_GlobalString.SetPrinterTimeout));
    EXPECT_NE(restore->resultList->item(0)->text().toStdString().find(qv::g_GlobalString.ProfileUnanswered),
              std::string::npos);
    EXPECT_EQ(PrinterValue(0x21), 0);  // written all the same
  }
  {
    SCOPED_TRACE("unplugged after the compare");
    StopPrinter();
    StartPrinter();
    SetOnPrinter(socket, {"21 01", "22 96 00"});
    auto restore = Dialog(ProfileDialog::Mode::Restore);
    restore->Load(path);
    ASSERT_TRUE(WaitForJobs() && restore->Loaded()) << ErrorsSeen();
    ASSERT_EQ(restore->differenceTable->rowCount(), 2);
    // The printer goes away after the differences are on display, so the restore starts from a
    // valid table and fails at sending.
    StopPrinter();
    frontEnd.Messages.clear();
    restore->onRestoreClicked();
    WaitForJobs();
    ASSERT_TRUE(restore->Report());
    EXPECT_TRUE(restore->Report()->Failed);
    for (const qv::ChangeOutcome& o : restore->Report()->Outcomes) EXPECT_EQ(o.Status, qv::ChangeStatus::NotSent);
    // Both items must be listed. This also guards the loop above, which would pass on an empty
    // report.
    ASSERT_EQ(restore->resultList->count(), 2);
    for (int row = 0; row < 2; ++row)
      EXPECT_NE(restore->resultList->item(row)->text().toStdString().find(qv::g_GlobalString.ProfileNotSent),
                std::string::npos);
    // More than one message may have come up, so only the last one is looked at.
    ASSERT_FALSE(frontEnd.Messages.empty());
    EXPECT_EQ(frontEnd.Messages.back().Kind, qv::MessageKind::Error);
    StartPrinter();
  }
}

// The dialogs and the menu in every language: nothing cut, no missing glyph.
TEST_F(ProfileCommands, DialogsFitInEveryLanguage) {
  const std::string path = SaveProfile();
  SetOnPrinter(socket, {"21 01", "22 96 00"});
  for (qv::ProgramLanguage language : {qv::kEnglish, qv::kSimplifiedChinese, qv::kTraditionalChinese}) {
    SCOPED_TRACE(int(language));
    UseLanguage(language);
    // Comes after the change of language: the titles are taken from the menu file when it is
    // loaded, so the other order would leave those of the language before.
    session->Model().LoadAllFromFile(SampleMenu());  // titles in this language
    for (ProfileDialog::Mode mode : {ProfileDialog::Mode::Compare, ProfileDialog::Mode::Restore}) {
      auto dialog = Dialog(mode);
      dialog->Load(path);
      ASSERT_TRUE(WaitForJobs() && dialog->Loaded()) << ErrorsSeen();
      // Shown so that the layout is carried out; sizes and positions mean little before that.
      dialog->show();
      uitest::WaitForJobs();
      ASSERT_EQ(dialog->differenceTable->rowCount(), 2);
      EXPECT_EQ(CutOrOverlapping(dialog.get()), std::vector<std::string>{});
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
          EXPECT_EQ(MissingGlyphs(dialog->differenceTable->item(row, column)->text(), dialog->font()), "");
    }
    MainWindow& w = Open();
    EXPECT_EQ(w.profileMenu->title().toStdString(), qv::g_GlobalString.ProfileMenu);
    EXPECT_EQ(CutOrOverlapping(&w), std::vector<std::string>{});
    // The window is gone before the next round changes the language, so each one is built in the
    // language it is checked in.
    window.reset();
  }
}

// A profile written by either the window or qvctl is read by the other.
TEST_F(ProfileCommands, ProfilesPassBetweenTheWindowAndQvctl) {
  UseDriverMenus();
  const std::string fromWindow = SaveProfile("window.qvprofile");
  const qv::test::ProgramResult diff = qv::test::RunProgram({QVCTL, "diff", "QA-210", fromWindow});
  EXPECT_EQ(diff.ExitCode, 0) << diff.Out;
  SetOnPrinter(socket, {"21 01"});
  const qv::test::ProgramResult differs = qv::test::RunProgram({QVCTL, "diff", "QA-210", fromWindow});
  // qvctl diff ends with 0 when printer and profile agree and with 3 when they differ. The output
  // names the item as page:code, here 100:21.
  EXPECT_EQ(differs.ExitCode, 3) << differs.Out;
  EXPECT_NE(differs.Out.find("100:21"), std::string::npos) << differs.Out;

  const std::string fromQvctl = dir.File("qvctl.qvprofile");
  // Taken after the change, so this profile holds line spacing 1 and matches the printer, while
  // the window's older one still holds 0. The two row counts below, 0 and 1, show that each file's
  // own values are read.
  const qv::test::ProgramResult backup = qv::test::RunProgram({QVCTL, "backup", "QA-210", "-o", fromQvctl});
  ASSERT_EQ(backup.ExitCode, 0) << backup.Out;
  auto compare = Dialog(ProfileDialog::Mode::Compare);
  compare->Load(fromQvctl);
  ASSERT_TRUE(WaitForJobs() && compare->Loaded()) << ErrorsSeen();
  EXPECT_EQ(compare->differenceTable->rowCount(), 0);
  auto old = Dialog(ProfileDialog::Mode::Compare);
  old->Load(fromWindow);
  ASSERT_TRUE(WaitForJobs() && old->Loaded()) << ErrorsSeen();
  EXPECT_EQ(old->differenceTable->rowCount(), 1);
}

}  // namespace
