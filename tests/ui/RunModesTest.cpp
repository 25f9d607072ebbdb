// Start-up as the printer driver and a user start it, in this process: the
// command line picks the run mode, the windows of that mode open on the
// virtual printer, and closing them ends the run with status 0.
#include "UiFixture.h"

#include "RunModeWindows.h"
#include "SharedState.h"
#include "StartUp.h"
#include "TFormSetGroupItem.h"
#include "TfrmInvoiceType_SetGruop.h"
#include "TfrmMainView2.h"
#include "ExchangeWait.h"
#include "TfrmSetItem.h"
#include "TfrmWaiting.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

namespace fs = std::filesystem;
using namespace uitest;

namespace {

class RunModes : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    UseDriverMenus();
    qv::ui::TfrmMainView2::SetOptionsFileForTesting(dir.File("none.ini"));
  }
  void TearDown() override {
    qv::ui::TfrmMainView2::SetOptionsFileForTesting("");
    QApplication::setQuitOnLastWindowClosed(true);
    UiPrinterTest::TearDown();
  }
  // Runs start-up; `inspect` sees the first visible top-level window of the
  // given type once it is up, then that window is closed.
  template <class W>
  int Run(const std::vector<std::string>& args, const std::function<void(W&)>& inspect) {
    // As at the start of the process.
    qv::ResetSharedState();
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Once the printer has been read and the waiting window is gone.
      if (qv::ExchangeInProgress()) return;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<qv::ui::TfrmWaiting*>(top) && top->isVisible()) return;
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
    qv::ui::TRunModeWindows windows;
    const int status = qv::StartUp(args, &windows);
    EXPECT_TRUE(seen);
    return status;
  }
  std::string Report() const { return dir.File("run/Quorvant Printer/QA-210"); }
};

TEST_F(RunModes, ModeOneOpensTheItemDialogAsTheMainWindow) {
  // 257 keeps only its low byte: run mode 1, item 2 of the base page.
  const int status = Run<qv::ui::TfrmSetItem>({"QA-210", "257", "2"}, [](qv::ui::TfrmSetItem& item) {
    EXPECT_EQ(item.windowTitle().toStdString(), "Emulation");
    EXPECT_EQ(item.rg1Buttons->checkedId(), 0);  // read from the printer
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(qv::g_iStartPage, qv::kPageBaseItemDialog);
  EXPECT_EQ(qv::g_iCurrentItem, 2);
  EXPECT_FALSE(fs::exists(Report()));  // closed without a set
  EXPECT_TRUE(messages.Messages.empty());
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
    const int status = Run<qv::ui::TfrmMainView2>(c.args, [&](qv::ui::TfrmMainView2& main) {
      EXPECT_EQ(qv::g_iPage, c.page);
      EXPECT_EQ(main.lblName[0]->text().toStdString(), c.firstItem);
      EXPECT_FALSE(main.lblValue[0]->text().isEmpty());
    });
    EXPECT_EQ(status, 0);
    // Started on the maintenance page, closing writes the report.
    EXPECT_EQ(fs::exists(Report()), c.report);
  }
  EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(RunModes, NoArgumentsOpenTheMainWindowWithoutAPrinter) {
  const int status = Run<qv::ui::TfrmMainView2>({}, [](qv::ui::TfrmMainView2& main) {
    EXPECT_TRUE(main.lblNoPrinter->isVisible());
    for (QToolButton* b : main.btn) EXPECT_FALSE(b->isVisible());
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(dir.File("run/Quorvant Printer")));  // no working paths without arguments
}

TEST_F(RunModes, UnknownQueueEndsWithTheMessageAndNoWindow) {
  qv::ResetSharedState();
  qv::ui::TRunModeWindows windows;
  EXPECT_NE(qv::StartUp({"NO-SUCH-QUEUE"}, &windows), 0);
  ASSERT_EQ(messages.Messages.size(), 1u);
  EXPECT_EQ(messages.Messages[0].Kind, qv::TMessageKind::Error);
  EXPECT_EQ(messages.Messages[0].Caption, qv::g_GlobalString.ErrorTitle);
  EXPECT_NE(messages.Messages[0].Text.find(qv::g_GlobalString.ReadPrinterFailRetry), std::string::npos);
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
}

}  // namespace
