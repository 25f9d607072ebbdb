// Start-up as the printer driver and a user start it, in this process: the
// command line picks the run mode, the windows of that mode open on the
// virtual printer, and closing them ends the run with status 0.
#include "UiFixture.h"

#include "RunModeWindows.h"
#include "StartUp.h"
#include "GroupDialog.h"
#include "CardDialog.h"
#include "MainWindow.h"
#include "ItemDialog.h"
#include "WaitingWindow.h"
#include "ProgramOptions.h"

#include <QComboBox>

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace uitest;

namespace {

class RunModes : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    fs::create_directories(dir.File("drivers/3"));
    fs::copy_file(SampleMenu(), dir.File("drivers/3/QA-210_Settings.Dat"));
    fs::create_directory(dir.File("run"));
    fs::permissions(dir.File("run"), fs::perms::owner_all);
    env.emplace_back("QV_DRIVER_DIR", dir.File("drivers"));
    env.emplace_back("XDG_RUNTIME_DIR", dir.File("run"));
  }
  void TearDown() override {
    QApplication::setQuitOnLastWindowClosed(true);
    UiPrinterTest::TearDown();
  }
  // Runs start-up; `inspect` sees the first visible top-level window of the
  // given type once it is up, then that window is closed.
  template <class W>
  int Run(const std::vector<std::string>& args, const std::function<void(W&)>& inspect) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Once the printer has been read and the waiting window is gone.
      if (frontEnd.ExchangeInProgress()) return;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<qv::ui::WaitingWindow*>(top) && top->isVisible()) return;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<W*>(top);
        if (!window || !window->isVisible() || seen) continue;
        seen = true;
        poll.stop();
        inspect(*window);
        window->close();
        return;
      }
    });
    poll.start();
    qv::ui::RunModeWindows windows(frontEnd, state.optionsFile);
    const int status = qv::StartUp(args, &windows);
    EXPECT_TRUE(seen);
    return status;
  }
  std::string Report() const { return dir.File("run/Quorvant Printer/QA-210"); }
};

TEST_F(RunModes, ModeOneOpensTheItemDialogAsTheMainWindow) {
  // 257 keeps only its low byte: run mode 1, item 2 of the base page.
  const int status = Run<qv::ui::ItemDialog>({"QA-210", "257", "2"}, [](qv::ui::ItemDialog& item) {
    EXPECT_EQ(item.windowTitle().toStdString(), "Emulation");
    EXPECT_EQ(item.choiceButtons->checkedId(), 0);  // read from the printer
    EXPECT_EQ(item.State().startPage, qv::kPageBaseItemDialog);
    EXPECT_EQ(item.State().currentItem, 2);
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(Report()));  // closed without a set
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(RunModes, OtherPageCodesOpenTheMainWindowOnThatPage) {
  struct Case {
    std::vector<std::string> args;
    std::uint8_t page;
    const char* firstItem;
    bool report;
  };
  const Case cases[] = {
      {{"QA-210"}, qv::kPageBase, "Line spacing", false},
      {{"QA-210", "abc"}, qv::kPageAdvance, "Baud rate", false},
      {{"QA-210", "0x63"}, qv::kPageMaintenance, "Head pin test", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    fs::remove(Report());
    const int status = Run<qv::ui::MainWindow>(c.args, [&](qv::ui::MainWindow& main) {
      EXPECT_EQ(main.State().page, c.page);
      EXPECT_EQ(main.nameLabels[0]->text().toStdString(), c.firstItem);
      EXPECT_FALSE(main.valueLabels[0]->text().isEmpty());
    });
    EXPECT_EQ(status, 0);
    // Started on the maintenance page, closing writes the report.
    EXPECT_EQ(fs::exists(Report()), c.report);
  }
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(RunModes, NoArgumentsOpenTheMainWindowWithoutAPrinter) {
  const int status = Run<qv::ui::MainWindow>({}, [](qv::ui::MainWindow& main) {
    EXPECT_TRUE(main.noPrinterLabel->isVisible());
    for (QToolButton* b : main.itemButtons) EXPECT_FALSE(b->isVisible());
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(dir.File("run/Quorvant Printer")));  // no working paths without arguments
}

// The options as an installed program finds them: nothing beside it, the
// user's own file in $XDG_CONFIG_HOME before the system's; the main window's
// port list shows the user's ports.
TEST_F(RunModes, MainWindowListsThePortsOfTheUsersOptionsFile) {
  const std::string beside = qv::ProgramOptions::ProgramDirectory() + "/qvsettings.ini";
  ASSERT_FALSE(fs::exists(beside)) << beside << " would be read first; this test needs it gone";
  dir.Write("config/qvsettings/qvsettings.ini", "[Settings]\r\nLocalPorts=COM3  LPT2  _USB\r\n");
  dir.Write("xdg/qvsettings/qvsettings.ini", "[Settings]\r\nLocalPorts=COM1\r\n");
  env.emplace_back("XDG_CONFIG_HOME", dir.File("config"));
  env.emplace_back("XDG_CONFIG_DIRS", dir.File("xdg"));
  state.optionsFile.clear();  // as the program runs: the file is looked for
  std::vector<std::string> ports;
  const int status = Run<qv::ui::MainWindow>({"QA-210"}, [&](qv::ui::MainWindow& main) {
    for (int k = 0; k < main.portCombo->count(); ++k) ports.push_back(main.portCombo->itemText(k).toStdString());
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ports, (std::vector<std::string>{"COM3", "LPT2", "USB001"}));

  // Without the user's file the system's is read.
  fs::remove(dir.File("config/qvsettings/qvsettings.ini"));
  ports.clear();
  Run<qv::ui::MainWindow>({"QA-210"}, [&](qv::ui::MainWindow& main) {
    for (int k = 0; k < main.portCombo->count(); ++k) ports.push_back(main.portCombo->itemText(k).toStdString());
  });
  EXPECT_EQ(ports, std::vector<std::string>{"COM1"});
}

TEST_F(RunModes, UnknownQueueEndsWithTheMessageAndNoWindow) {
  qv::ui::RunModeWindows windows(frontEnd, state.optionsFile);
  EXPECT_NE(qv::StartUp({"NO-SUCH-QUEUE"}, &windows), 0);
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.ErrorTitle);
  EXPECT_NE(frontEnd.Messages[0].Text.find(qv::g_GlobalString.ReadPrinterFailRetry), std::string::npos);
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
}

}  // namespace

// A driver menu that says the menu comes from the printer: start-up fetches
// it before any window, with the waiting window up while the program's
// event loop runs (its timers fire, so the window paints), then the main
// window opens on the fetched menu.
TEST_F(RunModes, MenuFetchedAtStartRunsBesideTheEventLoop) {
  {
    std::ofstream menu(dir.File("drivers/3/QA-210_Settings.Dat"), std::ios::binary | std::ios::trunc);
    menu << "[GlobalSettings]\r\nMenuVersion=1\r\nPrinterName=QA-210\r\n";
  }
  // Counted before the main window exists: the time of the fetch.
  int ticks = 0;
  bool waitingSeen = false;
  QTimer ticker;
  ticker.setInterval(20);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    bool waiting = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<qv::ui::MainWindow*>(top)) return;
      if (qobject_cast<qv::ui::WaitingWindow*>(top) && top->isVisible()) waiting = true;
    }
    ++ticks;
    waitingSeen = waitingSeen || waiting;
  });
  ticker.start();
  const int status = Run<qv::ui::MainWindow>({"QA-210"}, [](qv::ui::MainWindow& main) {
    // The fetched menu's items are shown.
    EXPECT_FALSE(main.findChildren<QToolButton*>().isEmpty());
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(waitingSeen);
  EXPECT_GT(ticks, 5);
  EXPECT_TRUE(fs::exists(dir.File("run/Quorvant Printer/QA-210.DAT")));
}
