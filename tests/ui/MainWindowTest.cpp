// The main window against the virtual printer: pages and their layout
// rules, values read from the printer, the mode button with the special
// note, the port list, the report on close, and a window without a printer.
#include "UiFixture.h"

#include "AboutBox.h"
#include "MainWindow.h"
#include "ItemDialog.h"
#include "SpecialNote.h"
#include "UiSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <iostream>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using qv::ui::MainWindow;
using namespace uitest;

namespace {

class MainWindows : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    options = dir.File("qvsettings.ini");
    std::ofstream(options) << "[Settings]\nLocalPorts=LPT1  COM1  _USB\n";
    state.optionsFile = options;
  }
  void TearDown() override {
    window.reset();
    UiPrinterTest::TearDown();
  }
  MainWindow& Open(std::uint8_t page) {
    state.page = page;
    state.startPage = page;
    window = std::make_unique<MainWindow>(*session, frontEnd, state);
    window->show();
    WaitForJobs();
    return *window;
  }
  // Visible item buttons in order.
  std::vector<QToolButton*> VisibleButtons() const {
    std::vector<QToolButton*> shown;
    for (QToolButton* b : window->itemButtons)
      if (b->isVisible()) shown.push_back(b);
    return shown;
  }
  std::string options;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindows, BasePageShowsEveryItemWithThePrinterValue) {
  // The printer holds line spacing 1 (1/8 inch) instead of its default.
  simtest::Transact(socket, simtest::Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 21 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F"));
  MainWindow& w = Open(qv::kPageBase);
  EXPECT_EQ(w.windowTitle().toStdString(), "QA-210 " + qv::g_GlobalString.MainCaption);
  ASSERT_EQ(VisibleButtons().size(), 15u);
  EXPECT_EQ(w.nameLabels[0]->text().toStdString(), "Line spacing");
  // The title "1/8 inch (3.18 mm)" is shown up to the blank before "(".
  EXPECT_EQ(w.valueLabels[0]->text().toStdString(), qv::g_GlobalString.CurrentValue + "1/8 inch ");
  EXPECT_EQ(w.itemButtons[0]->accessibleName().toStdString(), "Line spacing");
  EXPECT_EQ(w.itemButtons[0]->accessibleDescription().toStdString(), "Distance from one text line to the next.");
  EXPECT_EQ(w.itemButtons[0]->toolTip(), w.itemButtons[0]->accessibleDescription());
  EXPECT_FALSE(w.itemButtons[0]->icon().isNull());
  // The mode button leads to the maintenance page.
  EXPECT_EQ(w.modeLabel->text().toStdString(), "Maintenance");
  EXPECT_TRUE(w.modeGroup->isVisible());
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(MainWindows, ButtonsFollowTheGridOfTwoColumns) {
  MainWindow& w = Open(qv::kPageBase);
  const int row = w.itemButtons[2]->y() - w.itemButtons[0]->y();
  EXPECT_EQ(row, 57);  // 38 + 6 + 13
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.itemButtons[i]->x(), i % 2 ? 210 : 12);
    EXPECT_EQ(w.itemButtons[i]->y(), (i / 2) * row + 15);
    EXPECT_EQ(w.itemButtons[i]->size(), QSize(52, 44));
    EXPECT_EQ(w.nameLabels[i]->x(), w.itemButtons[i]->x() + 52 + 10);
    EXPECT_EQ(w.nameLabels[i]->y(), w.itemButtons[i]->y() + 3);
    EXPECT_EQ(w.valueLabels[i]->y(), w.nameLabels[i]->y() + w.nameLabels[i]->height() + 5);
    EXPECT_GE(w.valueLabels[i]->height(), 30);
    EXPECT_EQ(w.valueLabels[i]->width(), 130);
  }
}

// Heights of the maintenance and advanced pages by their number of items.
TEST_F(MainWindows, WindowHeightFollowsThePageRule) {
  struct Case {
    std::uint8_t page;
    int items;
    int height;  // row x rows + 110
  };
  const Case cases[] = {
      {qv::kPageMaintenance, 0, 57 * 1 + 110}, {qv::kPageMaintenance, 3, 57 * 2 + 110},
      {qv::kPageMaintenance, 8, 57 * 5 + 110}, {qv::kPageMaintenance, 16, 57 * 9 + 110},
      {qv::kPageAdvance, 0, 110},              {qv::kPageAdvance, 5, 57 * 3 + 110},
      {qv::kPageAdvance, 12, 57 * 6 + 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " with " + std::to_string(c.items) + " items");
    const std::string menu = dir.File("menu" + std::to_string(c.page) + "_" + std::to_string(c.items) + ".Dat");
    WriteMenuFile(menu, TestMenu({{"Base", TestItems(2)},
                                  {std::string(c.page == qv::kPageAdvance ? "Advance" : "Maintenance"), TestItems(c.items)}}));
    session->SetFiles(session->WorkFileBase(), menu);
    // Arrived at through the mode button, so the advanced page has no mode
    // group (started there, it keeps it and may need more room).
    MainWindow& w = Open(c.page == qv::kPageAdvance ? std::uint8_t(qv::kPageMaintenance) : c.page);
    if (c.page == qv::kPageAdvance) {
      frontEnd.Answers.clear();
      HandleModal([&] { w.onModeClicked(); }, [](QWidget* note) {
        QTest::mouseClick(note->findChild<QPushButton*>("okButton"), Qt::LeftButton);
      });
      WaitForJobs();
      ASSERT_EQ(w.State().page, qv::kPageAdvance);
    }
    EXPECT_EQ(w.height() - w.MenuBarHeight(), c.height);  // the rule is for the area below the menu bar
    EXPECT_EQ(static_cast<int>(VisibleButtons().size()), std::min(c.items, 15));
    // On the maintenance page an even count moves the last item to the left
    // column of a new row, clear of the mode group.
    if (c.page == qv::kPageMaintenance && c.items >= 2 && c.items <= 15) {
      QToolButton* last = w.itemButtons[c.items - 1];
      EXPECT_EQ(last->x(), c.items % 2 == 0 ? 12 : (c.items - 1) % 2 ? 210 : 12);
      EXPECT_EQ(last->y(), (c.items / 2) * 57 + 15);
    }
    window.reset();
  }
}

TEST_F(MainWindows, ModeButtonWalksThePagesAndTheNoteGuardsTheAdvancedPage) {
  MainWindow& w = Open(qv::kPageBase);
  QTest::mouseClick(w.modeButton, Qt::LeftButton);
  WaitForJobs();
  EXPECT_EQ(w.State().page, qv::kPageMaintenance);
  EXPECT_EQ(w.nameLabels[0]->text().toStdString(), "Head pin test");
  EXPECT_EQ(w.modeLabel->text().toStdString(), "Advanced settings");

  // Cancelled (button, then Esc): the page stays as it was.
  for (const char* how : {"button", "escape"}) {
    SCOPED_TRACE(how);
    const std::string name = HandleModal([&] { QTest::mouseClick(w.modeButton, Qt::LeftButton); }, [&](QWidget* note) {
      if (std::string(how) == "button") QTest::mouseClick(note->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
      else QTest::keyClick(note, Qt::Key_Escape);
    });
    EXPECT_EQ(name, "frmWarning");
    EXPECT_FALSE(w.AdvancedPageNote().m_confirmed);
    EXPECT_EQ(w.State().page, qv::kPageMaintenance);
    EXPECT_TRUE(w.modeGroup->isVisible());
  }

  // Confirmed: the advanced page, with no way back.
  HandleModal([&] { QTest::mouseClick(w.modeButton, Qt::LeftButton); }, [](QWidget* note) {
    QTest::mouseClick(note->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  });
  WaitForJobs();
  EXPECT_TRUE(w.AdvancedPageNote().m_confirmed);
  EXPECT_EQ(w.State().page, qv::kPageAdvance);
  EXPECT_EQ(w.nameLabels[0]->text().toStdString(), "Baud rate");
  EXPECT_FALSE(w.modeGroup->isVisible());
  EXPECT_EQ(VisibleButtons().size(), 12u);
}

TEST_F(MainWindows, PortListOffersLocalPortsAndUsbPrintersAndKeepsTheChoice) {
  MainWindow& w = Open(qv::kPageBase);
  ASSERT_TRUE(w.portCombo->isVisible());
  ASSERT_EQ(w.portCombo->count(), 3);
  EXPECT_EQ(w.portCombo->itemText(0).toStdString(), "LPT1");
  EXPECT_EQ(w.portCombo->itemText(1).toStdString(), "COM1");
  EXPECT_EQ(w.portCombo->itemText(2).toStdString(), "USB001");
  EXPECT_EQ(w.portCombo->currentText().toStdString(), "LPT1");
  EXPECT_EQ(w.State().portFile, "LPT1");
  EXPECT_TRUE(w.portRefreshTimer->isActive());
  EXPECT_EQ(w.portRefreshTimer->interval(), 3500);

  w.portCombo->setCurrentIndex(2);
  EXPECT_EQ(w.State().portFile, socket);  // the virtual printer's print file
  w.RefreshPortList();
  EXPECT_EQ(w.portCombo->currentText().toStdString(), "USB001");
  // The printer goes away: the next refresh falls back to LPT1.
  StopPrinter();
  std::ofstream(dir.File("virtual.ini"), std::ios::trunc) << "";
  w.RefreshPortList();
  EXPECT_EQ(w.portCombo->count(), 2);
  EXPECT_EQ(w.State().portFile, "LPT1");
  StartPrinter();
}

TEST_F(MainWindows, PortListOnlyOnTheBasePage) {
  MainWindow& w = Open(qv::kPageMaintenance);
  EXPECT_FALSE(w.portCombo->isVisible());
  EXPECT_FALSE(w.portRefreshTimer->isActive());
  EXPECT_EQ(w.State().portFile, "");
}

// Nothing but the Help menu shows the about box, so the window makes it only
// then, once, owned by the window.
TEST_F(MainWindows, AboutBoxIsMadeWhenTheHelpMenuAsksForIt) {
  MainWindow& w = Open(qv::kPageBase);
  EXPECT_TRUE(w.findChildren<qv::ui::AboutBox*>().isEmpty());
  w.aboutAction->trigger();
  const auto made = w.findChildren<qv::ui::AboutBox*>();
  ASSERT_EQ(made.size(), 1);
  EXPECT_TRUE(made[0]->isVisible());
  EXPECT_TRUE(made[0]->findChild<QLabel*>("License")->text().endsWith("Apache-2.0"));
  made[0]->close();
  w.aboutAction->trigger();
  EXPECT_EQ(w.findChildren<qv::ui::AboutBox*>().size(), 1);
  EXPECT_TRUE(made[0]->isVisible());
  made[0]->close();
}

TEST_F(MainWindows, ReportIsWrittenOnCloseOnlyWhenStartedOnTheMaintenancePage) {
  for (std::uint8_t page : {qv::kPageMaintenance, qv::kPageBase}) {
    SCOPED_TRACE(int(page));
    fs::remove(session->WorkFileBase());
    MainWindow& w = Open(page);
    QTest::keyClick(&w, Qt::Key_Escape);  // Esc presses Close
    WaitForJobs();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(fs::exists(session->WorkFileBase()), page == qv::kPageMaintenance);
    window.reset();
  }
}

TEST_F(MainWindows, ReadFailureWarnsOnceAtCreationOnly) {
  StopPrinter();
  StartPrinter({"--fault", "no-answer"});
  MainWindow& w = Open(qv::kPageBase);
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Warning);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.ReadTimeout);
  EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.HintTitle);
  EXPECT_EQ(w.valueLabels[0]->text().toStdString(), "");
  w.ShowPage(false);
  WaitForJobs();
  EXPECT_EQ(frontEnd.Messages.size(), 1u);
}

TEST_F(MainWindows, OfflineOrNonUsbPrinterIsNotReadAndNotWarned) {
  cups->StopQueue("QA-210");
  MainWindow& w = Open(qv::kPageBase);
  EXPECT_TRUE(frontEnd.Messages.empty()) << frontEnd.Messages[0].Text;
  EXPECT_EQ(w.valueLabels[0]->text().toStdString(), "");
  EXPECT_TRUE(PrinterLog().empty());
  cups->StartQueue("QA-210");
}

TEST_F(MainWindows, DiagnosticLinesOnlyWithTheMarkerFile) {
  struct Case {
    const char* name;
    bool file;
    bool directory;
    bool shown;
  };
  const Case cases[] = {{"missing", false, false, false}, {"file", true, false, true}, {"directory", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string marker = dir.File(std::string("marker-") + c.name);
    if (c.file) std::ofstream(marker) << "";
    if (c.directory) fs::create_directory(marker);
    qv::test::ScopedEnv markerEnv("QV_DEBUG_MARKER", marker);
    MainWindow& w = Open(qv::kPageBase);
    EXPECT_EQ(w.portLabel->isVisible(), c.shown);
    EXPECT_EQ(w.argumentsLabel->isVisible(), c.shown);
    EXPECT_EQ(w.portLabel->text().toStdString(), "USB001");
    window.reset();
  }
}

TEST_F(MainWindows, WithoutAPrinterItOpensEmptyAndSaysSo) {
  NewSession("");
  MainWindow& w = Open(qv::kPageBase);
  EXPECT_TRUE(VisibleButtons().empty());
  EXPECT_TRUE(w.noPrinterLabel->isVisible());
  EXPECT_FALSE(w.noPrinterLabel->text().isEmpty());
  EXPECT_FALSE(w.modeGroup->isVisible());  // no page header to lead to
  EXPECT_TRUE(w.portCombo->isVisible());
  EXPECT_TRUE(frontEnd.Messages.empty());
}

// A page of 17 items, one of them without title, note or entries, one with
// a picture name that names no picture, one whose printer value no entry
// lists: the first fifteen are shown, nothing crashes, nothing is sent.
TEST_F(MainWindows, BadItemsShowWhatTheyCan) {
  std::vector<TestItem> items = TestItems(17);
  items[0].Title = "";
  items[0].Entries = 0;
  items[1].Icon = "NO_SUCH_PICTURE";
  // The printer knows two values of item 3 and holds the second (set
  // below); the program's menu lists only the first.
  const std::string printerMenu = dir.File("printer.Dat");
  WriteMenuFile(printerMenu, TestMenu({{"Base", items}}));
  items[2].Entries = 1;
  const std::string menu = dir.File("bad.Dat");
  WriteMenuFile(menu, TestMenu({{"Base", items}}));
  StopPrinter();
  StartPrinter({}, printerMenu);
  simtest::Transact(socket, simtest::Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 23 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F"));
  const std::size_t logged = PrinterLog(1).size();
  session->SetFiles(session->WorkFileBase(), menu);
  MainWindow& w = Open(qv::kPageBase);
  EXPECT_EQ(VisibleButtons().size(), 15u);
  EXPECT_EQ(w.nameLabels[0]->text().toStdString(), "");
  EXPECT_FALSE(w.itemButtons[1]->icon().isNull());  // the default picture
  EXPECT_EQ(w.valueLabels[2]->text().toStdString(), "");
  EXPECT_EQ(w.valueLabels[3]->text().toStdString(), qv::g_GlobalString.CurrentValue + "Item 4 value 0");
  // One read of the page, nothing else.
  EXPECT_EQ(PrinterLog(logged + 1).size(), logged + 1);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

}  // namespace

namespace {

// Tab walks the item buttons in reading order, then the mode button, the
// port list and Close; every picture button has a name and a description.
TEST_F(MainWindows, KeyboardReachesEveryControlInOrderAndButtonsAreNamed) {
  MainWindow& w = Open(qv::kPageBase);
  std::vector<std::string> order;
  QWidget* at = w.itemButtons[0];
  for (int k = 0; k < 500 && (k == 0 || at != w.itemButtons[0]); ++k) {
    if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus)) order.push_back(at->objectName().toStdString());
    at = at->nextInFocusChain();
  }
  std::vector<std::string> expected;
  for (int k = 1; k <= 15; ++k) expected.push_back(QString::asprintf("itemButtons%.2d", k).toStdString());
  expected.insert(expected.end(), {"modeButton", "portCombo", "closeButton"});
  EXPECT_EQ(order, expected);
  for (QToolButton* b : VisibleButtons()) {
    EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
    EXPECT_FALSE(b->accessibleDescription().isEmpty()) << b->objectName().toStdString();
  }
  EXPECT_EQ(w.modeButton->accessibleName().toStdString(), "Maintenance");
  // Space on a focused picture button opens its item.
  w.itemButtons[2]->setFocus();
  const std::string opened = AnswerModal([&] { QTest::keyClick(w.itemButtons[2], Qt::Key_Space); });
  WaitForJobs();
  EXPECT_EQ(opened, "frmSetItem");
  EXPECT_EQ(w.State().currentItem, 2);
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
