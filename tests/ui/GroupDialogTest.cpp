// The group setting dialog against the virtual printer: which page a sub
// group shows, how the dialog lays out its item panels, which entries the
// printer's values select, and the one command that Set writes.
#include "GroupDialog.h"

#include "MenuModel.h"
#include "ItemDialog.h"
#include "UiFixture.h"
#include "UiSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

using qv::MessageKind;
using qv::ui::GroupDialog;

// One item of a sub group in a menu written by a test.
struct ItemSpec {
  std::string title;
  std::string note;
  std::string code;  // GetInstruction; the set head is 1B 1D 1E 00 <code>
  int width;         // ParameterCount
  std::string rule;  // ENUM rule, English
  int value;         // default
};

// A menu file with one sub group page (SubGroup01, 02 or 64) holding `items`.
std::string WriteGroupMenu(const std::string& path, int subGroup, const std::vector<ItemSpec>& items) {
  char section[16];
  std::snprintf(section, sizeof section, "SubGroup%02d", subGroup);
  std::ostringstream ini;
  ini << "[GlobalSettings]\nMenuVersion=0\nPrinterName=QA-210\nSectionCount=0\n";
  ini << "[" << section << "]\nItemCount=" << items.size() << "\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemSpec& it = items[i];
    char name[32];
    std::snprintf(name, sizeof name, "%sItem%02zu", section, i + 1);
    ini << "[" << name << "]\nTitle.EN=" << it.title << "\nNote.EN=" << it.note << "\nGetInstruction=" << it.code
        << "\nSetInstruction=1B 1D 1E 00 " << it.code << "\nParameterCount=" << it.width
        << "\nRuleType=ENUM\nRule.EN=" << it.rule << "\nDefault=" << it.value << "\n";
  }
  std::ofstream(path) << ini.str();
  return path;
}

// n plain one-byte items with short texts (no text needs more than the
// design's room, so the design geometry holds exactly).
std::vector<ItemSpec> PlainItems(int n) {
  std::vector<ItemSpec> items;
  for (int k = 0; k < n; ++k) {
    char code[16];
    std::snprintf(code, sizeof code, "%.2X", 0x60 + k);
    items.push_back({"Item " + std::to_string(k + 1), "Note %s.", code, 1, "0=Zero\\r1=One", 0});
  }
  return items;
}

int SelectedRow(const QListWidget* list) {
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

// The entry of item k on page `page` whose value is `value` (the last one).
int RowOfValue(const qv::MenuModel& model, std::uint8_t page, int k, std::int32_t value) {
  qv::MenuItem item;
  model.GetItem(page, k, item);
  int row = -1;
  for (std::size_t i = 0; i < item.Rule->RuleValue.size(); ++i)
    if (item.Rule->RuleValue[i] == value) row = static_cast<int>(i);
  return row;
}

void Choose(QListWidget* list, int row) {
  list->clearSelection();
  if (row >= 0) list->setCurrentRow(row);
  else list->setCurrentItem(nullptr, QItemSelectionModel::Clear);
}

class GroupDialogs : public uitest::UiPrinterTest {
 protected:
  void TearDown() override {
    itemDialog.reset();
    UiPrinterTest::TearDown();
  }

  // The group dialog as the program reaches it: the item dialog's, created
  // when first needed and reused.
  GroupDialog& Dialog() {
    if (!itemDialog) itemDialog = std::make_unique<qv::ui::ItemDialog>(*session, frontEnd, state);
    return itemDialog->SubGroupDialog();
  }

  // Uses a menu of this test as the model, and as the printer's menu when
  // `printer` (so the printer knows the items' codes).
  void UseMenu(const std::string& path, bool printer) {
    session->Model() = qv::MenuModel();
    session->Model().LoadAllFromFile(path);
    if (printer) {
      StopPrinter();
      StartPrinter({}, path);
    }
  }

  // Shows the dialog for a sub group as the item dialog does (modeless here,
  // so the test can work it); the printer has been read when this returns.
  GroupDialog& Show(const std::string& caption, int subGroup) {
    // What the event loop does between two showings (a window hidden and
    // shown again at once can otherwise get its old size back from the
    // offscreen platform).
    QCoreApplication::processEvents();
    GroupDialog& dlg = Dialog();
    dlg.SetParameters(caption, subGroup);
    dlg.show();
    uitest::WaitForJobs();
    return dlg;
  }

  std::unique_ptr<qv::ui::ItemDialog> itemDialog;
};

TEST_F(GroupDialogs, SubGroupNamesItsPageAndBadNumbersAreRefused) {
  struct Row {
    int subGroup;
    int page;  // -1: refused
  };
  const Row rows[] = {{1, 128}, {2, 129}, {3, 130}, {63, 190}, {64, 191}, {65, -1}, {129, -1}, {0, -1}};
  GroupDialog& dlg = Dialog();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subGroup);
    const std::string caption = "Group " + std::to_string(row.subGroup);
    if (row.page >= 0) {
      dlg.SetParameters(caption, row.subGroup);
      EXPECT_EQ(dlg.m_page, row.page);
    } else {
      try {
        dlg.SetParameters(caption, row.subGroup);
        ADD_FAILURE() << "no error";
      } catch (const qv::MenuError& e) {
        EXPECT_EQ(std::string(e.what()), "SubGroup out of index: " + std::to_string(row.subGroup));
      }
    }
    EXPECT_EQ(dlg.windowTitle().toStdString(), caption);
  }
  EXPECT_EQ(&Dialog(), &dlg);  // one dialog, reused
}

TEST_F(GroupDialogs, LaysOutOnePanelPerItemInOneOrTwoRows) {
  struct Row {
    int items;
    int width, height;  // client size
  };
  // One dialog for every row, larger groups before smaller ones: a group
  // shows its own panels only.
  const Row rows[] = {{9, 699, 468}, {5, 699, 468}, {4, 695, 300}, {8, 699, 468}, {1, 183, 300},
                      {3, 525, 300}, {2, 354, 300}, {0, 695, 300}};
  const int left[4] = {3, 174, 345, 519};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.items);
    UseMenu(WriteGroupMenu(dir.File("menu" + std::to_string(row.items) + ".ini"), 1, PlainItems(row.items)), false);
    GroupDialog& dlg = Show("Cap", 1);
    EXPECT_EQ(dlg.m_itemCount, row.items);
    EXPECT_EQ(dlg.size(), QSize(row.width, row.height));
    const int shown = std::min(row.items, 8);
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(dlg.itemPanels[k], uitest::Child<QWidget>(&dlg, ("itemPanels" + std::to_string(k + 1)).c_str()));
      ASSERT_EQ(dlg.valueLists[k], uitest::Child<QListWidget>(&dlg, ("valueLists" + std::to_string(k + 1)).c_str()));
      EXPECT_EQ(dlg.itemPanels[k]->isVisible(), k < shown);
      if (k >= shown) continue;
      EXPECT_EQ(dlg.itemPanels[k]->geometry(), QRect(left[k % 4], k < 4 ? 8 : 167, 170, 143));
      EXPECT_EQ(dlg.valueLists[k]->geometry(), QRect(7, 22, 154, 116));
      EXPECT_EQ(dlg.nameLabels[k]->text().toStdString(), "Item " + std::to_string(k + 1));
      ASSERT_EQ(dlg.valueLists[k]->count(), 2);
      EXPECT_EQ(dlg.valueLists[k]->item(1)->text(), "One");
    }
    // The first item's note with the caption; nothing without items.
    EXPECT_EQ(dlg.noteLabel->text().toStdString(), row.items > 0 ? "Note Cap." : "");
    EXPECT_EQ(dlg.noteGroup->title().toStdString(), qv::g_GlobalString.ParametersNoteTitle);
    EXPECT_EQ(dlg.setButton->text().toStdString(), qv::g_GlobalString.ParametersBtnSet);
    EXPECT_EQ(dlg.cancelButton->text().toStdString(), qv::g_GlobalString.ParametersBtnCancel);
    EXPECT_EQ(uitest::CutOrOverlapping(&dlg), std::vector<std::string>{});
    dlg.hide();
  }
}

TEST_F(GroupDialogs, NoteIsPlainTextAndGrowsTheDialogWhenLong) {
  // A note with a format directive and a caption with markup: shown as they
  // are, the caption in place of the first %s only.
  std::vector<ItemSpec> items = PlainItems(1);
  items[0].note = "Form %s uses 100% of %d and %s; " + std::string(12, 'x') +
                  " and a long explanation that needs several lines in a narrow dialog of one panel";
  UseMenu(WriteGroupMenu(dir.File("menu.ini"), 2, items), false);
  GroupDialog& dlg = Show("<b>A&B</b>", 2);
  EXPECT_EQ(dlg.m_page, 129);
  EXPECT_EQ(dlg.noteLabel->text().toStdString(),
            "Form <b>A&B</b> uses 100% of %d and %s; xxxxxxxxxxxx and a long explanation that needs several "
            "lines in a narrow dialog of one panel");
  EXPECT_EQ(dlg.noteLabel->textFormat(), Qt::PlainText);
  EXPECT_EQ(dlg.width(), 183);
  EXPECT_GT(dlg.height(), 300);
  EXPECT_EQ(uitest::CutOrOverlapping(&dlg), std::vector<std::string>{});
}

TEST_F(GroupDialogs, SampleGroupsFitInBothLanguages) {
  // The sample menu's own titles and entries (series with their millimetre
  // figures), in the language the menu is loaded in.
  for (qv::ProgramLanguage language : {qv::kEnglish, qv::kSimplifiedChinese}) {
    UseLanguage(language);
    UseMenu(SampleMenu(), false);
    for (int subGroup : {1, 2, 64}) {
      SCOPED_TRACE(std::to_string(language) + " " + std::to_string(subGroup));
      GroupDialog& dlg = Show("Caption", subGroup);
      EXPECT_EQ(dlg.m_itemCount, 3);
      EXPECT_EQ(dlg.setButton->text().toStdString(), qv::g_GlobalString.ParametersBtnSet);
      EXPECT_EQ(uitest::CutOrOverlapping(&dlg), std::vector<std::string>{});
      dlg.hide();
    }
  }
}

TEST_F(GroupDialogs, SubGroupWithoutPageOffersNothing) {
  GroupDialog& dlg = Show("Nothing", 7);  // page 130+: no page in the model
  EXPECT_EQ(dlg.m_page, 134);
  EXPECT_EQ(dlg.m_itemCount, 0);
  EXPECT_EQ(dlg.noteLabel->text(), "");
  for (QWidget* panel : dlg.itemPanels) EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(dlg.GroupCommandText(), "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F");
}

TEST_F(GroupDialogs, ShowSelectsTheValuesThePrinterHolds) {
  // The sample menu's sub group 1: 70 (two bytes), 71 (two bytes), 72 (one).
  simtest::Transact(socket, simtest::Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 70 05 80 1B 1D 1F "
                                         "1B 1D 1E 00 71 18 00 1B 1D 1F 1B 1D 1E 00 72 01 1B 1D 1F "
                                         "1B 1D 1E 05 02 1B 1D 1F"));
  ASSERT_EQ(PrinterValue(0x70), -5);
  ASSERT_EQ(PrinterValue(0x71), 24);
  ASSERT_EQ(PrinterValue(0x72), 1);

  GroupDialog& dlg = Show("On", 1);
  // Connections so far: the set, three value checks, the dialog's read.
  const auto log = PrinterLog(5);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4], "1B 1D 1E 05 03 03 70 71 72 1B 1D 1F");
  EXPECT_EQ(dlg.noteLabel->text().toStdString(), "Black mark On: distance from the mark to the top of form.");
  const std::int32_t values[] = {-5, 24, 1};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const int row = RowOfValue(session->Model(), 128, k, values[k]);
    ASSERT_GE(row, 0);
    EXPECT_EQ(SelectedRow(dlg.valueLists[k]), row);
  }
  EXPECT_EQ(dlg.valueLists[2]->selectedItems().front()->text(), "Punched hole");
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(GroupDialogs, EdgeValuesSelectAndEncodeAsThePrinterExpects) {
  // Two entries of one value (the later is selected), a value that no entry
  // has (nothing selected), negative values in one and two bytes, and a
  // three-byte item (its instruction and tail without value bytes).
  const std::vector<ItemSpec> items = {
      {"Twice", "Group %s", "61", 1, "0=Zero\\r1=One\\r1=One again", 0},
      {"Signed word", "", "62", 2, "-1=Minus one\\r0=Zero\\r5=Five", 0},
      {"Signed byte", "", "63", 1, "-1=Minus one\\r0=Zero", 0},
      {"Mask", "", "64", 3, "0=None\\r1=X", 0},
  };
  UseMenu(WriteGroupMenu(dir.File("edge.ini"), 2, items), true);
  simtest::Transact(socket, simtest::Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 61 01 1B 1D 1F "
                                         "1B 1D 1E 00 62 05 00 1B 1D 1F 1B 1D 1E 00 63 09 1B 1D 1F "
                                         "1B 1D 1E 05 02 1B 1D 1F"));
  ASSERT_EQ(PrinterValue(0x61), 1);
  ASSERT_EQ(PrinterValue(0x62), 5);
  ASSERT_EQ(PrinterValue(0x63), 9);

  GroupDialog& dlg = Show("Edge", 2);
  EXPECT_EQ(SelectedRow(dlg.valueLists[0]), 2);
  EXPECT_EQ(SelectedRow(dlg.valueLists[1]), 2);
  EXPECT_EQ(SelectedRow(dlg.valueLists[2]), -1);
  EXPECT_EQ(SelectedRow(dlg.valueLists[3]), 0);

  Choose(dlg.valueLists[1], 0);
  Choose(dlg.valueLists[2], 0);
  Choose(dlg.valueLists[3], 1);
  dlg.setButton->click();
  uitest::WaitForJobs();
  // Connections: the set, three value checks, the dialog's read, its write,
  // the read-back.
  const auto log = PrinterLog(7);
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[6], log[4]);
  EXPECT_EQ(log[5],
            "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 61 01 1B 1D 1F 1B 1D 1E 00 62 01 80 1B 1D 1F "
            "1B 1D 1E 00 63 FF 1B 1D 1F 1B 1D 1E 00 64 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F");
  EXPECT_EQ(PrinterValue(0x62), -1);
  // The three-byte item's value cannot travel in the group command: read
  // back, the printer does not hold it, and the set is no success.
  ASSERT_FALSE(frontEnd.Messages.empty());
  EXPECT_EQ(frontEnd.Messages.back().Kind, MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages.back().Text, qv::g_GlobalString.SetPrinterFail);
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(GroupDialogs, SetWritesTheChosenItemsInOneCommand) {
  struct Row {
    int rows[3];  // chosen entry of each item, -1: none
    std::string command;
    std::int32_t values[3];  // what the printer holds afterwards
  };
  // Sub group 1 of the sample menu: 70 from -30 (entry 0), 71 from 0 in
  // steps of 6, 72 as 0/1. The printer starts at 0, 108, 0.
  const Row rows[] = {
      {{25, 4, 1},
       "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 70 05 80 1B 1D 1F 1B 1D 1E 00 71 18 00 1B 1D 1F "
       "1B 1D 1E 00 72 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F",
       {-5, 24, 1}},
      {{60, -1, 0},
       "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 70 1E 00 1B 1D 1F 1B 1D 1E 00 72 00 1B 1D 1F "
       "1B 1D 1E 05 02 1B 1D 1F",
       {30, 24, 0}},
      {{-1, -1, -1}, "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F", {30, 24, 0}},
  };
  std::size_t connections = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    frontEnd.Messages.clear();
    GroupDialog& dlg = Show("On", 1);
    for (int k = 0; k < 3; ++k) Choose(dlg.valueLists[k], row.rows[k]);
    dlg.setButton->click();
    uitest::WaitForJobs();
    // The dialog's read, its one write and, when it carried a value, the
    // page read back as read at show.
    const bool chosen = row.rows[0] >= 0 || row.rows[1] >= 0 || row.rows[2] >= 0;
    const std::size_t read = connections;
    connections += chosen ? 3 : 2;
    const auto log = PrinterLog(connections);
    ASSERT_EQ(log.size(), connections);
    EXPECT_EQ(log[read + 1], row.command);
    if (chosen) {
      EXPECT_EQ(log.back(), log[read]);
    }
    connections += 3;  // the value checks below
    EXPECT_EQ(PrinterValue(0x70), row.values[0]);
    EXPECT_EQ(PrinterValue(0x71), row.values[1]);
    EXPECT_EQ(PrinterValue(0x72), row.values[2]);
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Kind, MessageKind::Information);
    EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.HintTitle);
    EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.SetPrinterSuccess);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.cancelButton->text().toStdString(), qv::g_GlobalString.ParametersBtnReturn);
  }
}

TEST_F(GroupDialogs, OfflinePrinterIsReportedAndNothingSent) {
  GroupDialog& dlg = Show("On", 1);
  Choose(dlg.valueLists[2], 1);
  cups->StopQueue("QA-210");
  dlg.setButton->click();
  uitest::WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.HintTitle);
  EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.PrinterNotFound);
  EXPECT_TRUE(dlg.isVisible());
  StopPrinter();  // the log is complete once the printer has ended
  EXPECT_EQ(PrinterLog().size(), 1u);  // the read at show only
}

TEST_F(GroupDialogs, EscapeCancelsTheModalDialog) {
  GroupDialog& dlg = Dialog();
  dlg.SetParameters("On", 1);
  QTimer press;
  press.setInterval(20);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != &dlg || frontEnd.ExchangeInProgress()) return;
    press.stop();
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  int cancelClicks = 0;
  QObject::connect(dlg.cancelButton, &QPushButton::clicked, [&] { ++cancelClicks; });
  press.start();
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_EQ(cancelClicks, 1);  // Esc presses cancelButton
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(frontEnd.Messages.empty());
}

}  // namespace
