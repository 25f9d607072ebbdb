// The item setting dialog against the virtual printer: how it shows an
// item's values, the value it reads, and the three routes of a set with
// what the printer received and holds afterwards.
#include "UiFixture.h"

#include "HexText.h"
#include "PortNames.h"
#include "SetCommand.h"
#include "GroupDialog.h"
#include "CardDialog.h"
#include "ItemDialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <iostream>
#include <memory>

namespace fs = std::filesystem;
using qv::ui::ItemDialog;
using namespace uitest;

namespace {

class ItemDialogs : public UiPrinterTest {
 protected:
  void TearDown() override {
    dialog.reset();
    UiPrinterTest::TearDown();
  }
  // Opens the dialog on an item as run mode 1 does (page 1: the base page).
  ItemDialog& Open(std::uint8_t page, std::int32_t item) {
    state.page = page;
    state.currentItem = item;
    dialog = std::make_unique<ItemDialog>(*session, frontEnd, state);
    dialog->show();
    WaitForJobs();
    return *dialog;
  }
  // Uses a menu written for the test, in the printer and the program alike.
  void UseMenu(const std::string& text) {
    const std::string menu = dir.File("test-menu.Dat");
    WriteMenuFile(menu, text);
    StopPrinter();
    StartPrinter({}, menu);
    session->Model().LoadAllFromFile(menu);
  }
  void Choose(ItemDialog& d, int entry) {
    if (d.m_showMode == 0) {
      QAbstractButton* button = d.choiceButtons->button(entry);
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    } else {
      QListWidgetItem* item = d.valueList->item(entry);
      QTest::mouseClick(d.valueList->viewport(), Qt::LeftButton, {}, d.valueList->visualItemRect(item).center());
    }
  }
  std::string SetCommandHex(std::uint8_t page, std::int32_t index, std::int32_t value) {
    qv::MenuItem item;
    session->Model().GetItem(page, index, item);
    return qv::ComposeSetItemCommand(session->Model().GlobalInfos(), item, value);
  }
  // Hex text as the printer's log writes it.
  static std::string Normalized(const std::string& hex) { return simtest::ToHex(simtest::Hex(hex)); }
  std::unique_ptr<ItemDialog> dialog;
};

// Radio group for up to 3 entries, list beyond; heights by the rules.
TEST_F(ItemDialogs, DisplayModeAndHeightFollowTheNumberOfEntries) {
  struct Case {
    int entries;
    int bytes;
    int mode;
    int height;
    QAbstractItemView::SelectionMode selection;
  };
  const Case cases[] = {
      {2, 1, 0, 21 * 2 + 200, QAbstractItemView::SingleSelection},
      {3, 1, 0, 21 * 3 + 200, QAbstractItemView::SingleSelection},
      {4, 1, 1, 260, QAbstractItemView::SingleSelection},
      {10, 1, 1, 260, QAbstractItemView::SingleSelection},
      {11, 1, 1, 330, QAbstractItemView::SingleSelection},
      {5, 3, 1, 320, QAbstractItemView::MultiSelection},
      {20, 3, 1, 320, QAbstractItemView::MultiSelection},
  };
  std::vector<TestItem> items;
  for (const Case& c : cases) {
    TestItem item;
    item.Title = std::to_string(c.entries) + " entries";
    item.Entries = c.entries;
    item.Bytes = c.bytes;
    item.Code = 0x21 + static_cast<int>(items.size());
    items.push_back(item);
  }
  UseMenu(TestMenu({{"Base", items}}));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(items[k].Title + (c.bytes == 3 ? ", three bytes" : ""));
    ItemDialog& d = Open(qv::kPageBaseItemDialog, static_cast<int>(k));
    EXPECT_EQ(d.windowTitle().toStdString(), items[k].Title);
    EXPECT_EQ(d.m_showMode, c.mode);
    EXPECT_EQ(d.height(), c.height);
    EXPECT_EQ(d.radioPanel->isVisible(), c.mode == 0);
    EXPECT_EQ(d.listPanel->isVisible(), c.mode == 1);
    if (c.mode == 0) {
      EXPECT_EQ(static_cast<int>(d.choiceButtons->buttons().size()), c.entries);
    } else {
      EXPECT_EQ(d.valueList->count(), c.entries);
      EXPECT_EQ(d.valueList->selectionMode(), c.selection);
      EXPECT_EQ(d.valueList->toolTip().toStdString(), c.bytes == 3 ? qv::g_GlobalString.CanSelectMultiItem
                                                               : qv::g_GlobalString.CanSelectAnItem);
    }
    dialog.reset();
  }
}

TEST_F(ItemDialogs, ShowsWhatThePrinterHoldsAndSetsThroughUsbWithReadBack) {
  // Emulation (3 entries, radio group): the printer holds 2 (OKI).
  simtest::Transact(socket, simtest::Hex(SetCommandHex(qv::kPageBase, 2, 2)));
  const std::size_t before = PrinterLog(1).size();
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);
  EXPECT_EQ(d.windowTitle().toStdString(), "Emulation");
  EXPECT_EQ(d.noteLabel->text().toStdString(), "Command set that the printer understands.");
  EXPECT_EQ(d.choiceButtons->checkedId(), 2);
  EXPECT_EQ(d.m_chosenValue, 2);
  EXPECT_FALSE(d.setButton->isEnabled());

  Choose(d, 1);
  EXPECT_TRUE(d.setButton->isEnabled());
  EXPECT_EQ(d.m_chosenValue, 1);
  QTest::mouseClick(d.setButton, Qt::LeftButton);
  WaitForJobs();

  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Information);
  EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.HintTitle);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.SetPrinterSuccess);
  EXPECT_FALSE(d.isVisible());  // confirmed: the dialog closes itself
  EXPECT_TRUE(d.m_printerWasSet);
  // Read at show, the set command, the read-back.
  const std::vector<std::string> log = PrinterLog(before + 3);
  ASSERT_EQ(log.size(), before + 3);
  EXPECT_EQ(log[before + 1], Normalized(SetCommandHex(qv::kPageBase, 2, 1)));
  EXPECT_EQ(log[before + 2], log[before]);
  EXPECT_EQ(PrinterValue(0x23), 1);
}

TEST_F(ItemDialogs, NothingChosenAsksForAChoiceAndSendsNothing) {
  // Line spacing 1/8 inch is held; the dialog's default button picks a value
  // the rule lists, a printer value it does not list selects nothing.
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 0);
  const std::size_t before = PrinterLog(1).size();
  d.ShowValue(57);  // no entry has it
  EXPECT_EQ(d.m_chosenValue, ItemDialog::kNothingChosen);
  EXPECT_EQ(d.choiceButtons->checkedId(), -1);
  d.onSetClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.HaveToSelectAnItem);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
  EXPECT_EQ(PrinterLog().size(), before);
  EXPECT_TRUE(d.isVisible());

  QTest::mouseClick(d.defaultButton, Qt::LeftButton);
  EXPECT_EQ(d.choiceButtons->checkedId(), 0);
  EXPECT_TRUE(d.setButton->isEnabled());
}

// A printer on the network is read at show and its set confirmed by the
// read-back, as one on USB.
TEST_F(ItemDialogs, NetworkPrinterIsReadAndItsSetConfirmed) {
  StopPrinter();
  const int tcp = simtest::FreeTcpPort();
  StartPrinter({"--tcp", std::to_string(tcp)});
  cups->RemoveQueue("QA-210");
  cups->AddQueue("QA-210", "socket://127.0.0.1:" + std::to_string(tcp));
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);
  EXPECT_TRUE(frontEnd.Messages.empty());
  Choose(d, 1);
  d.onSetClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Information);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.SetPrinterSuccess);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(d.m_printerWasSet);
  // Read at show, the set command, the read-back.
  const std::vector<std::string> log = PrinterLog(3);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], Normalized(SetCommandHex(qv::kPageBase, 2, 1)));
  EXPECT_EQ(log[2], log[0]);
  EXPECT_EQ(PrinterValue(0x23), 1);
}

TEST_F(ItemDialogs, UsbPortWithoutThatPrinterIsReportedAndSetThroughTheSpooler) {
  cups->RemoveQueue("QA-210");
  cups->AddQueue("QA-210", qv::MakeUsbDeviceUri("MFG:Quorvant;MDL:QA-210;SN:ELSEWHERE;", "ELSEWHERE"));
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.ErrorTitle);
  EXPECT_NE(frontEnd.Messages[0].Text.find("(USB00"), std::string::npos) << frontEnd.Messages[0].Text;
  Choose(d, 1);
  d.onSetClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 2u);
  EXPECT_EQ(frontEnd.Messages[1].Text, qv::g_GlobalString.SetPrinterCantAffirm);
  EXPECT_EQ(frontEnd.Messages[1].Kind, qv::MessageKind::Warning);  // sent, not confirmed
}

TEST_F(ItemDialogs, OfflinePrinterIsReportedAtShowAndAtSet) {
  cups->StopQueue("QA-210");
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Warning);
  EXPECT_EQ(frontEnd.Messages[0].Caption, "QA-210");
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.PrinterNotFound);
  Choose(d, 1);
  d.onSetClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 2u);
  EXPECT_EQ(frontEnd.Messages[1].Kind, qv::MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[1].Text, qv::g_GlobalString.PrinterNotFound);
  EXPECT_TRUE(PrinterLog().empty());
  cups->StartQueue("QA-210");
}

// Page 100 writes to the port chosen in the main window's port list.
TEST_F(ItemDialogs, BasePageWritesToTheChosenPortWithoutReadBack) {
  const std::string stray = dir.File("stray.out");
  struct Case {
    std::string portFile;
    std::string localPorts;
    bool written;
  };
  const Case cases[] = {
      {socket, "LPT1  COM1  _USB", true},  // the USB printer's print file
      {stray, "LPT1  _USB", false},        // not a name the user wrote
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.portFile);
    frontEnd.Messages.clear();
    state.portFile = c.portFile;
    ItemDialog& d = Open(qv::kPageBase, 2);
    d.SetLocalPorts(c.localPorts);
    const std::size_t before = PrinterLog(1).size();
    Choose(d, 0);
    d.onSetClicked();
    WaitForJobs();
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Text,
              c.written ? qv::g_GlobalString.SetPrinterSuccess : qv::g_GlobalString.SetPrinterFail);
    const std::vector<std::string> log = PrinterLog(before + (c.written ? 1 : 0));
    EXPECT_EQ(log.size(), before + (c.written ? 1 : 0));  // no read-back
    if (c.written) {
      EXPECT_EQ(log.back(), Normalized(SetCommandHex(qv::kPageBase, 2, 0)));
    }
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(d.isVisible());
    dialog.reset();
  }
}

// Three parameter bytes: a selection mask, entry k for bit 23 - k.
TEST_F(ItemDialogs, ThreeByteItemsChooseSeveralEntriesAsAMask) {
  std::vector<TestItem> items = TestItems(2);
  items[0].Entries = 5;
  items[0].Bytes = 3;
  items[1].Entries = 30;  // more entries than the mask has bits
  items[1].Bytes = 3;
  UseMenu(TestMenu({{"Base", items}}));
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 0);
  d.ShowValue(0xA00001);
  EXPECT_TRUE(d.valueList->item(0)->isSelected());
  EXPECT_FALSE(d.valueList->item(1)->isSelected());
  EXPECT_TRUE(d.valueList->item(2)->isSelected());
  EXPECT_EQ(d.m_chosenValue, 0xA00001);
  // A click rebuilds the mask from the entries alone.
  Choose(d, 4);
  EXPECT_EQ(d.m_chosenValue, 0xA00000 | (1 << 19));
  d.onSetClicked();
  WaitForJobs();
  EXPECT_EQ(PrinterValue(0x21), 0xA80000);
  ASSERT_FALSE(frontEnd.Messages.empty());
  EXPECT_EQ(frontEnd.Messages.back().Text, qv::g_GlobalString.SetPrinterSuccess);
  dialog.reset();

  ItemDialog& d2 = Open(qv::kPageBaseItemDialog, 1);
  for (int k = 24; k < 30; ++k) EXPECT_EQ(d2.valueList->item(k)->flags(), Qt::NoItemFlags) << k;
}

TEST_F(ItemDialogs, ReadBackOfAnotherValueIsAFailure) {
  // The item is set under one code and read under another: the printer
  // does not report the value that was sent.
  std::vector<TestItem> items = TestItems(1);
  UseMenu(TestMenu({{"Base", items}}));
  items[0].SetCode = 0x30;  // a code this printer does not know
  const std::string programMenu = dir.File("program-menu.Dat");
  WriteMenuFile(programMenu, TestMenu({{"Base", items}}));
  session->Model().LoadAllFromFile(programMenu);
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 0);
  Choose(d, 1);
  d.onSetClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.SetPrinterFail);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.choiceButtons->checkedId(), 0);  // what the printer reports
  EXPECT_TRUE(d.cancelButton->isEnabled());
}

TEST_F(ItemDialogs, RunModeOneWritesTheReportOnCloseOnlyAfterASet) {
  state.startPage = qv::kPageBaseItemDialog;
  for (bool set : {false, true}) {
    SCOPED_TRACE(set ? "after a set" : "without a set");
    fs::remove(session->WorkFileBase());
    ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);
    if (set) {
      Choose(d, 1);
      d.onSetClicked();  // closes the dialog once confirmed
      WaitForJobs();
    } else {
      QTest::keyClick(&d, Qt::Key_Escape);
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(fs::exists(session->WorkFileBase()), set);
    dialog.reset();
  }
}

TEST_F(ItemDialogs, SubGroupItemOpensTheGroupDialogAfterTheSet) {
  // Black mark (sub group 1): entry 1 is "On".
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 11);
  EXPECT_TRUE(d.setButton->isEnabled());  // items with a sub group can be set at once
  Choose(d, 1);
  const std::string opened = AnswerModal([&] {
    d.onSetClicked();
    WaitForJobs();
  });
  EXPECT_EQ(opened, d.SubGroupDialog().objectName().toStdString());
  EXPECT_EQ(d.SubGroupDialog().m_page, 128);
  EXPECT_EQ(d.cancelButton->text().toStdString(), qv::g_GlobalString.ParametersBtnReturn);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(ItemDialogs, FormTypeFourOpensTheCardDialogWithTheHeight) {
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 13);  // form type, sub group 64
  ASSERT_GE(d.valueList->count() + static_cast<int>(d.choiceButtons->buttons().size()), 5);
  Choose(d, 4);
  const std::string opened = AnswerModal([&] {
    d.onSetClicked();
    WaitForJobs();
  });
  auto& card = d.CardSettingsDialog();
  EXPECT_EQ(opened, card.objectName().toStdString());
  EXPECT_FALSE(card.heightPanel->isHidden());
  EXPECT_EQ(card.width(), 710);
  EXPECT_EQ(card.windowTitle().toStdString(), d.valueList->item(4)->text().toStdString());
}

}  // namespace

namespace {

TEST_F(ItemDialogs, PrinterThatVanishesWhileTheDialogIsOpenIsAFailedSet) {
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);
  StopPrinter();
  Choose(d, 1);
  d.onSetClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.SetPrinterFail);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.cancelButton->isEnabled());
  EXPECT_FALSE(d.setButton->isEnabled());  // until the user chooses again
  EXPECT_FALSE(d.m_printerWasSet);
  StartPrinter();
}

// The printer takes the value but does not answer the read-back: the user
// is told the setting could not be confirmed, and the dialog stays open
// with the choice, to try again or cancel.
TEST_F(ItemDialogs, WrittenButNotReadBackIsATimeoutAndTheDialogStaysOpen) {
  ASSERT_NE(qv::g_GlobalString.SetPrinterTimeout, qv::g_GlobalString.SetPrinterFail);  // told apart
  StopPrinter();
  StartPrinter({"--fault", "no-read-back"});
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);  // emulation, ESC/P2 (0) held
  EXPECT_TRUE(frontEnd.Messages.empty());            // the read before the write is answered
  EXPECT_EQ(d.choiceButtons->checkedId(), 0);
  const std::size_t before = PrinterLog(1).size();
  Choose(d, 1);
  d.onSetClicked();
  WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.HintTitle);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.SetPrinterTimeout);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.m_printerWasSet);  // written: run mode 1 refreshes the report on close
  EXPECT_EQ(d.choiceButtons->checkedId(), 1);
  EXPECT_NE(d.cancelButton->text().toStdString(), qv::g_GlobalString.ParametersBtnReturn);
  EXPECT_TRUE(d.cancelButton->isEnabled());
  EXPECT_TRUE(d.choicesPanel->isEnabled());
  EXPECT_FALSE(d.setButton->isEnabled());  // until the user chooses again
  // The set command and the read-back that went unanswered; the value was taken.
  const std::vector<std::string> log = PrinterLog(before + 2);
  ASSERT_EQ(log.size(), before + 2);
  EXPECT_EQ(log[before], Normalized(SetCommandHex(qv::kPageBase, 2, 1)));
  EXPECT_EQ(log[before + 1], log[before - 1]);
  EXPECT_EQ(PrinterValue(0x23), 1);
}

// Tab walks the choices, then Set, Cancel and Default.
TEST_F(ItemDialogs, KeyboardReachesEveryControlInOrder) {
  ItemDialog& d = Open(qv::kPageBaseItemDialog, 2);
  Choose(d, 0);
  std::vector<std::string> order;
  QWidget* const first = d.choiceButtons->button(0);
  QWidget* w = first;
  for (int k = 0; k < 500 && (k == 0 || w != first); ++k) {
    // Tab reaches a group of radio buttons at its checked button (Qt takes
    // the others out of the tab order once one of them has had the focus in
    // an active window), the arrow keys the rest of the group.
    const bool inGroup = qobject_cast<QRadioButton*>(w) && (w->focusPolicy() & Qt::ClickFocus);
    if (w->isVisible() && w->isEnabled() && ((w->focusPolicy() & Qt::TabFocus) || inGroup))
      order.push_back(w->objectName().toStdString());
    w = w->nextInFocusChain();
  }
  ASSERT_GE(order.size(), 4u);
  const std::vector<std::string> head(order.begin(), order.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"choiceButton0", "choiceButton1", "choiceButton2", "setButton"}));
  const auto cancel = std::find(order.begin(), order.end(), "cancelButton");
  ASSERT_NE(cancel, order.end());
  EXPECT_EQ(*(cancel + 1 == order.end() ? cancel : cancel + 1), "defaultButton");
}

}  // namespace
