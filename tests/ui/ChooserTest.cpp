// The printer chooser of "qvsettings --choose", started from the desktop
// menu: which queues it offers (those whose driver has a menu here), what
// Open, a double click, Enter, Cancel and Esc give, what it says when there
// is no printer, and the start-up it leads to.
#include "UiFixture.h"

#include "PrinterSession.h"
#include "RunModeWindows.h"
#include "StartUp.h"
#include "PrinterChooser.h"
#include "MainWindow.h"
#include "WaitingWindow.h"
#include "UiSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace uitest;

namespace {

const std::vector<qv::MenuPrinter> kTwo = {{"QA-210", "Quorvant QA-210"}, {"Desk-2", "Quorvant QA-210 Plus"}};

TEST_F(UiTest, ChooserListsThePrintersAndGivesTheOneChosen) {
  struct Case {
    const char* how;
    std::function<void(qv::ui::PrinterChooser&)> act;
    int result;
    const char* chosen;
  };
  const Case cases[] = {
      {"Open on the second", [](qv::ui::PrinterChooser& c) {
         qv::ui::SelectRow(c.printerList, 1);
         QTest::mouseClick(c.openButton, Qt::LeftButton);
       }, QDialog::Accepted, "Desk-2"},
      {"double click on the second", [](qv::ui::PrinterChooser& c) {
         // As a mouse does it: a click, then the second press.
         const QPoint at = c.printerList->visualItemRect(c.printerList->item(1)).center();
         QTest::mouseClick(c.printerList->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(c.printerList->viewport(), Qt::LeftButton, {}, at);
       }, QDialog::Accepted, "Desk-2"},
      {"Enter on the first, chosen from the start", [](qv::ui::PrinterChooser& c) {
         QTest::keyClick(c.printerList, Qt::Key_Return);
       }, QDialog::Accepted, "QA-210"},
      {"Cancel", [](qv::ui::PrinterChooser& c) { QTest::mouseClick(c.cancelButton, Qt::LeftButton); },
       QDialog::Rejected, ""},
      {"Esc", [](qv::ui::PrinterChooser& c) { QTest::keyClick(&c, Qt::Key_Escape); }, QDialog::Rejected, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    qv::ui::PrinterChooser chooser(kTwo, frontEnd);
    EXPECT_EQ(chooser.windowTitle().toStdString(), qv::g_GlobalString.ChooserCaption);
    ASSERT_EQ(chooser.printerList->count(), 2);
    EXPECT_TRUE(chooser.printerList->item(0)->text().startsWith("QA-210"));
    EXPECT_TRUE(chooser.printerList->item(1)->text().contains("Quorvant QA-210 Plus"));
    int result = -1;
    HandleModal([&] { result = chooser.exec(); }, [&](QWidget*) {
      c.act(chooser);
      // A chooser the action left open ends with a result of its own.
      if (!WaitUntil([&] { return !chooser.isVisible(); }, 2000)) chooser.done(99);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(chooser.Chosen(), c.chosen);
  }
}

TEST_F(UiTest, ChooserWithoutPrintersSaysHowToMakeAQueue) {
  for (qv::ProgramLanguage language : {qv::kEnglish, qv::kSimplifiedChinese, qv::kTraditionalChinese}) {
    UseLanguage(language);
    qv::ui::PrinterChooser chooser({}, frontEnd);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    EXPECT_EQ(chooser.promptLabel->text().toStdString(), qv::g_GlobalString.ChooserNoPrinter);
    EXPECT_NE(chooser.promptLabel->text().indexOf("QA-210.ppd"), -1);
    EXPECT_FALSE(chooser.printerList->isVisible());
    EXPECT_FALSE(chooser.openButton->isVisible());
    EXPECT_TRUE(CutOrOverlapping(&chooser).empty()) << CutOrOverlapping(&chooser).front();
    QTest::keyClick(&chooser, Qt::Key_Return);  // the one button, OK
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    EXPECT_TRUE(chooser.Chosen().empty());
  }
}

// Start-up through the chooser against the private CUPS server: the queues
// offered are those whose driver menu is here; with one the main window
// opens for it at once.
class ChooserStart : public UiPrinterTest {
 protected:
  class RecordingWindows final : public qv::IRunModeWindows {
   public:
    explicit RecordingWindows(qv::IFrontEnd& frontEnd) : m_frontEnd(frontEnd) {}
    qv::IFrontEnd& FrontEnd() override { return m_frontEnd; }
    int RunItemDialogs(qv::PrinterSession&, std::int32_t) override {
      ADD_FAILURE() << "the item dialog opened";
      return 1;
    }
    int RunMainWindow(qv::PrinterSession& session, std::uint8_t startPage) override {
      MainWindowFor.push_back(session.PrinterName());
      StartPages.push_back(startPage);
      return 0;
    }
    bool ChoosePrinter(const std::vector<qv::MenuPrinter>& printers, std::string& chosen) override {
      ++Offers;
      Offered.clear();
      for (const auto& p : printers) Offered.push_back(p.Name);
      if (Answer.empty()) return false;
      chosen = Answer;
      return true;
    }
    std::string Answer;
    int Offers = 0;
    std::vector<std::string> Offered;
    std::vector<std::string> MainWindowFor;
    std::vector<std::uint8_t> StartPages;

   private:
    qv::IFrontEnd& m_frontEnd;
  };

  void SetUp() override {
    UiPrinterTest::SetUp();
    UseDriverMenus();
    // A queue of another maker's printer is never offered.
    cups->AddQueue("Acme", "parallel:/dev/lp0", cups->MakePpd("Acme LX-1"));
  }
  void TearDown() override {
    cups->RemoveQueue("Acme");
    UiPrinterTest::TearDown();
  }
};

TEST_F(ChooserStart, OnePrinterOpensAtOnce) {
  RecordingWindows windows(frontEnd);
  EXPECT_EQ(qv::StartChooser(&windows), 0);
  EXPECT_EQ(windows.Offers, 0);
  EXPECT_EQ(windows.MainWindowFor, std::vector<std::string>{"QA-210"});
  EXPECT_EQ(windows.StartPages, std::vector<std::uint8_t>{qv::kPageBase});
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(ChooserStart, SeveralPrintersOrNoneAreOffered) {
  cups->AddQueue("Desk-2", "parallel:/dev/lp1");
  RecordingWindows windows(frontEnd);
  windows.Answer = "Desk-2";
  EXPECT_EQ(qv::StartChooser(&windows), 0);
  EXPECT_EQ(windows.Offered, (std::vector<std::string>{"Desk-2", "QA-210"}));
  EXPECT_EQ(windows.MainWindowFor, std::vector<std::string>{"Desk-2"});

  windows.Answer.clear();  // closed without a choice
  windows.MainWindowFor.clear();
  EXPECT_EQ(qv::StartChooser(&windows), 0);
  EXPECT_TRUE(windows.MainWindowFor.empty());
  cups->RemoveQueue("Desk-2");

  // No driver menu here at all: nothing to offer, the chooser says so.
  fs::remove(dir.File("drivers/3/QA-210_Settings.Dat"));
  windows.Offered = {"junk"};
  EXPECT_EQ(qv::StartChooser(&windows), 0);
  EXPECT_EQ(windows.Offers, 3);
  EXPECT_TRUE(windows.Offered.empty());
  EXPECT_TRUE(windows.MainWindowFor.empty());
  EXPECT_TRUE(frontEnd.Messages.empty());
}

// The program's own windows: the chooser, then the main window of the
// printer picked.
TEST_F(ChooserStart, TheChosenPrintersMainWindowOpens) {
  cups->AddQueue("Desk-2", "parallel:/dev/lp1");
  std::string mainTitle;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Once the printer has been read and the waiting window is gone.
    if (frontEnd.ExchangeInProgress()) return;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<qv::ui::WaitingWindow*>(top) && top->isVisible()) return;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* chooser = qobject_cast<qv::ui::PrinterChooser*>(top)) {
        qv::ui::SelectRow(chooser->printerList, 1);  // QA-210
        chooser->openButton->click();
        return;
      }
      if (auto* main = qobject_cast<qv::ui::MainWindow*>(top)) {
        poll.stop();
        mainTitle = main->windowTitle().toStdString();
        main->close();
        return;
      }
    }
  });
  poll.start();
  qv::ui::RunModeWindows windows(frontEnd, state.optionsFile);
  EXPECT_EQ(qv::StartChooser(&windows), 0);
  // The main window of the session for the printer chosen.
  EXPECT_EQ(mainTitle, "QA-210 " + qv::g_GlobalString.MainCaption);
  QApplication::setQuitOnLastWindowClosed(true);
  cups->RemoveQueue("Desk-2");
}

}  // namespace
