// The card settings dialog against the virtual printer: its entries, the
// read at show, the fixed command records of Set, the measurement with its
// 8-second wait, and the key filter of the height.
#include "CardDialog.h"

#include "CompiledLocale.h"
#include "Locale.h"
#include "ItemDialog.h"
#include "WaitingWindow.h"
#include "UiFixture.h"
#include "UiSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using qv::MessageKind;
using qv::ui::CardDialog;

constexpr char kOpen[] = "1B 1D 1E 05 01 1B 1D 1F";
constexpr char kClose[] = "1B 1D 1E 05 02 1B 1D 1F";

int SelectedRow(const QListWidget* list) {
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

void Choose(QListWidget* list, int row) {
  list->clearSelection();
  if (row >= 0) list->setCurrentRow(row);
  else list->setCurrentItem(nullptr, QItemSelectionModel::Clear);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  return simtest::ToHex(std::string(bytes.begin(), bytes.end()));
}

// A printer that answers one connection with a fixed reply, however short:
// it listens on `path`, reads the request up to its tail, sends `reply` and
// closes. Every wait is bounded.
class CannedPrinter {
 public:
  CannedPrinter(const std::string& path, std::string reply) : m_path(path) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ::unlink(path.c_str());
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 1) != 0) {
      ADD_FAILURE() << "cannot listen on " << path;
      return;
    }
    m_thread = std::thread([this, reply = std::move(reply)] { Serve(reply); });
  }
  ~CannedPrinter() {
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    ::unlink(m_path.c_str());
  }
  // The request received (complete once the dialog's read has returned).
  std::string Request() {
    if (m_thread.joinable()) m_thread.join();
    return simtest::ToHex(m_request);
  }

 private:
  void Serve(const std::string& reply) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, simtest::kGuardMs) != 1) return;
    const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    const std::string tail = simtest::Hex("1B 1D 1F");
    while (m_request.size() < tail.size() || m_request.compare(m_request.size() - tail.size(), tail.size(), tail) != 0) {
      pollfd q{c, POLLIN, 0};
      char buf[256];
      if (::poll(&q, 1, simtest::kGuardMs) != 1) break;
      const ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      m_request.append(buf, static_cast<std::size_t>(n));
    }
    if (::write(c, reply.data(), reply.size()) < 0) m_request += " (reply not written)";
    ::close(c);
  }

  std::string m_path;
  int m_fd = -1;
  std::string m_request;
  std::thread m_thread;
};

// The card dialog as the program reaches it: the item dialog's, created
// when first needed and reused.
template <class Base>
class CardDialogTest : public Base {
 protected:
  void TearDown() override {
    itemDialog.reset();
    Base::TearDown();
  }
  CardDialog& Dialog() {
    if (!itemDialog) itemDialog = std::make_unique<qv::ui::ItemDialog>(*this->session, this->frontEnd, this->state);
    return itemDialog->CardSettingsDialog();
  }
  std::unique_ptr<qv::ui::ItemDialog> itemDialog;
};

class CardDialogs : public CardDialogTest<uitest::UiPrinterTest> {
 protected:

  // The card registers set as a raw set command (enter, records, save).
  void SetCard(const std::string& records) {
    simtest::Transact(socket, simtest::Hex(std::string(kOpen) + " " + records + " " + kClose));
  }

  // Shown as the item dialog shows it (modeless here, so the test can work
  // it); the printer has been read when this returns.
  CardDialog& Show(bool withHeight) {
    // What the event loop does between two showings (a window hidden and
    // shown again at once can otherwise get its old size back from the
    // offscreen platform).
    QCoreApplication::processEvents();
    CardDialog& dlg = Dialog();
    dlg.UseLayoutWithHeight(withHeight);
    dlg.setWindowTitle(withHeight ? "Passbook" : "Card");
    dlg.show();
    uitest::WaitForJobs();
    return dlg;
  }
};

TEST_F(CardDialogs, EntriesAndBothLayouts) {
  CardDialog& dlg = Show(true);
  ASSERT_EQ(dlg.topOfFormList->count(), 90);
  EXPECT_EQ(dlg.topOfFormList->item(0)->text(), "-19/60 Inch (-8.04mm)");
  EXPECT_EQ(dlg.topOfFormList->item(19)->text(), "0/60 Inch (0.00mm)");
  EXPECT_EQ(dlg.topOfFormList->item(89)->text(), "70/60 Inch (29.63mm)");
  ASSERT_EQ(dlg.leftMarginList->count(), 6);
  EXPECT_EQ(dlg.leftMarginList->item(0)->text(), "0/10 Inch (0.00mm)");
  EXPECT_EQ(dlg.leftMarginList->item(5)->text(), "5/10 Inch (12.70mm)");
  ASSERT_EQ(dlg.copyModeList->count(), 8);
  EXPECT_EQ(dlg.copyModeList->item(0)->text(), "Auto");
  EXPECT_EQ(dlg.copyModeList->item(1)->text(), "1Layer");
  EXPECT_EQ(dlg.copyModeList->item(7)->text(), "7Layer");
  EXPECT_EQ(dlg.heightLabel->text().toStdString(), qv::g_GlobalString.Group64_Name2);
  EXPECT_EQ(dlg.noteLabel->text().toStdString(), qv::g_GlobalString.Group64_Info);
  EXPECT_EQ(dlg.detectButton->text().toStdString(), qv::g_GlobalString.Group64_btnDetect);
  EXPECT_FALSE(dlg.readButton->isVisible());

  struct Row {
    bool withHeight;
    int width;
    int left3, left4;
  };
  const Row rows[] = {{true, 710, 349, 524}, {false, 540, 178, 353}, {true, 710, 349, 524}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.withHeight);
    dlg.UseLayoutWithHeight(row.withHeight);
    EXPECT_EQ(dlg.width(), row.width);
    EXPECT_EQ(dlg.heightPanel->isVisible(), row.withHeight);
    EXPECT_EQ(dlg.topOfFormPanel->geometry().topLeft(), QPoint(3, 8));
    EXPECT_EQ(dlg.leftMarginPanel->geometry().topLeft(), QPoint(row.left3, 8));
    EXPECT_EQ(dlg.copyModePanel->geometry().topLeft(), QPoint(row.left4, 8));
    EXPECT_EQ(dlg.topOfFormPanel->size(), dlg.copyModePanel->size());
    EXPECT_EQ(dlg.heightEdit->width(), 57);
    EXPECT_EQ(uitest::CutOrOverlapping(&dlg), std::vector<std::string>{});
  }
}

TEST_F(CardDialogs, ShowReadsAndSelectsWhatThePrinterHolds) {
  struct Row {
    bool withHeight;
    std::string records;
    int tof, margin, copy;  // selected rows, -1: none
    std::string height;     // heightEdit afterwards
  };
  const Row rows[] = {
      // -5/60 (05 80), margin 2, copy auto, 201/60 inch.
      {true, "1B 1D 1E 04 13 05 80 1B 1D 1F 1B 1D 1E 00 0B 02 1B 1D 1F 1B 1D 1E 00 10 07 1B 1D 1F "
             "1B 1D 1E 00 1A C9 00 1B 1D 1F",
       14, 2, 0, "85.0"},
      {true, "1B 1D 1E 04 13 46 00 1B 1D 1F 1B 1D 1E 00 0B 05 1B 1D 1F 1B 1D 1E 00 10 00 1B 1D 1F "
             "1B 1D 1E 00 1A 00 00 1B 1D 1F",
       89, 5, 1, "00.0"},
      // 150/60 inch is 63.5 mm: the half rounds to the even 64.
      {true, "1B 1D 1E 04 13 13 80 1B 1D 1F 1B 1D 1E 00 0B 00 1B 1D 1F 1B 1D 1E 00 10 06 1B 1D 1F "
             "1B 1D 1E 00 1A 96 00 1B 1D 1F",
       0, 0, 7, "64.0"},
      // Values without an entry select nothing.
      {true, "1B 1D 1E 04 13 47 00 1B 1D 1F 1B 1D 1E 00 0B 06 1B 1D 1F 1B 1D 1E 00 10 08 1B 1D 1F "
             "1B 1D 1E 00 1A 2C 01 1B 1D 1F",
       -1, -1, -1, "127.0"},
      // Without the height panel the height is not asked for; heightEdit keeps its text.
      {false, "1B 1D 1E 04 13 00 00 1B 1D 1F 1B 1D 1E 00 0B 01 1B 1D 1F 1B 1D 1E 00 10 03 1B 1D 1F "
              "1B 1D 1E 00 1A 3C 00 1B 1D 1F",
       19, 1, 4, "12.5"},
  };
  std::size_t connections = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.records);
    SetCard(row.records);
    Dialog().heightEdit->setText("12.5");
    CardDialog& dlg = Show(row.withHeight);
    connections += 2;  // the set and the dialog's read
    const auto log = PrinterLog(connections);
    ASSERT_EQ(log.size(), connections);
    EXPECT_EQ(log.back(), row.withHeight ? "1B 1D 1E 05 03 04 4B 0A 0F 4D 1B 1D 1F" : "1B 1D 1E 05 03 03 4B 0A 0F 1B 1D 1F");
    EXPECT_EQ(SelectedRow(dlg.topOfFormList), row.tof);
    EXPECT_EQ(SelectedRow(dlg.leftMarginList), row.margin);
    EXPECT_EQ(SelectedRow(dlg.copyModeList), row.copy);
    EXPECT_EQ(dlg.heightEdit->text().toStdString(), row.height);
    dlg.hide();
  }
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(CardDialogs, ShortReplyIsReadOnlyAsFarAsItGoes) {
  struct Row {
    std::string reply;
    int tof, margin, copy;  // selected rows, -1: none
  };
  // A full reply: prefix (0-4), count (5), 4B 02 lo hi (6-9), 0A 01 v
  // (10-12), 0F 01 v (13-15), 4D 02 lo hi (16-19), tail. Shorter replies
  // give what they hold and nothing more.
  const Row rows[] = {
      {"1B 1D 1E 05 03 04 4B 02 05 80 0A", -1, -1, -1},  // under 12 bytes: nothing
      {"1B 1D 1E 05 03 04 4B 02 05 80 0A 01 02 0F", 14, 2, -1},
      {"1B 1D 1E 05 03 04 4B 02 05 80 0A 01 02 0F 01 07 4D 02 C9", 14, 2, 0},
  };
  StopPrinter();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    CannedPrinter printer(socket, simtest::Hex(row.reply));
    Dialog().heightEdit->setText("12.5");
    CardDialog& dlg = Show(true);
    EXPECT_EQ(printer.Request(), "1B 1D 1E 05 03 04 4B 0A 0F 4D 1B 1D 1F");
    EXPECT_EQ(SelectedRow(dlg.topOfFormList), row.tof);
    EXPECT_EQ(SelectedRow(dlg.leftMarginList), row.margin);
    EXPECT_EQ(SelectedRow(dlg.copyModeList), row.copy);
    EXPECT_EQ(dlg.heightEdit->text(), "12.5");  // no height without bytes 18 and 19
    dlg.hide();
  }
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(CardDialogs, ExampleSettingArrivesByteForByte) {
  CardDialog& dlg = Show(true);
  Choose(dlg.topOfFormList, 16);  // -3/60 inch
  dlg.heightEdit->setText("85.0");
  Choose(dlg.leftMarginList, 2);
  Choose(dlg.copyModeList, 2);  // two layers
  dlg.setButton->click();
  uitest::WaitForJobs();
  const auto log = PrinterLog(3);  // the read at show, the set, its read-back
  ASSERT_EQ(log.size(), 3u);
  const std::string expected =
      "1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 04 13 03 80 1B 1D 1F 1B 1D 1E 00 1A C9 00 1B 1D 1F "
      "1B 1D 1E 00 0B 02 1B 1D 1F 1B 1D 1E 00 10 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F";
  EXPECT_EQ(log[1], expected);
  EXPECT_EQ(log[2], log[0]);  // read back as read at show
  EXPECT_EQ(simtest::Hex(expected).size(), 54u);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(PrinterValue(0x4B), -3);
  EXPECT_EQ(PrinterValue(0x4D), 201);
  EXPECT_EQ(PrinterValue(0x0A), 2);
  EXPECT_EQ(PrinterValue(0x0F), 1);
}

TEST_F(CardDialogs, SetCommandRecords) {
  struct Row {
    bool withHeight;
    int tof, margin, copy;  // chosen rows, -1: none
    std::string height;
    std::string body;  // records between opening and closing
  };
  const Row rows[] = {
      // Without the height panel the height is neither read, checked nor sent.
      {false, -1, -1, -1, ".", ""},
      {false, -1, 5, 7, "", "1B 1D 1E 00 0B 05 1B 1D 1F 1B 1D 1E 00 10 06 1B 1D 1F"},
      {true, 0, -1, 0, "1", "1B 1D 1E 04 13 13 80 1B 1D 1F 1B 1D 1E 00 10 07 1B 1D 1F"},
      {true, 19, -1, -1, "0.5", "1B 1D 1E 04 13 00 00 1B 1D 1F"},
      {true, 89, -1, -1, "1.2", "1B 1D 1E 04 13 46 00 1B 1D 1F 1B 1D 1E 00 1A 03 00 1B 1D 1F"},
      {true, -1, -1, -1, "300", "1B 1D 1E 00 1A C5 02 1B 1D 1F"},
      {true, -1, -1, -1, "85.", "1B 1D 1E 00 1A C9 00 1B 1D 1F"},
      {true, -1, -1, -1, "01.0", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.height + " " + row.body);
    CardDialog& dlg = Show(row.withHeight);
    Choose(dlg.topOfFormList, row.tof);
    Choose(dlg.leftMarginList, row.margin);
    Choose(dlg.copyModeList, row.copy);
    dlg.heightEdit->setText(QString::fromStdString(row.height));
    const std::string expected = std::string(kOpen) + " " + (row.body.empty() ? "" : row.body + " ") + kClose;
    EXPECT_EQ(Hex(dlg.SetCommandBytes()), expected);
    dlg.hide();
  }
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(CardDialogs, HeightThatIsNoNumberIsRefused) {
  CardDialog& dlg = Show(true);
  for (const char* text : {".", "", "1.2.3"}) {
    SCOPED_TRACE(text);
    frontEnd.Messages.clear();
    dlg.heightEdit->setText(text);
    dlg.setButton->click();
    uitest::WaitForJobs();
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Kind, MessageKind::Warning);
    EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.ErrorTitle);
    EXPECT_EQ(frontEnd.Messages[0].Text, qv::g_GlobalString.PaperLengthInvalid);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.heightEdit);
  }
  StopPrinter();  // the log is complete once the printer has ended
  EXPECT_EQ(PrinterLog().size(), 1u);  // the read at show only
}

TEST_F(CardDialogs, MeasurementWaitsForThePrinterAndShowsTheHeight) {
  CardDialog& dlg = Show(true);
  dlg.heightEdit->setText("12.0");
  frontEnd.Answers = {true};
  // While the printer measures, the dialog waits in a modal waiting window
  // that closes itself after 8 s. Once the test has seen it so, it moves the
  // window's clock on to that moment: the timer fires now, and the dialog
  // goes on as it would after 8 s (the virtual printer measures at once).
  bool waited = false;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* waiting = qobject_cast<qv::ui::WaitingWindow*>(QApplication::activeModalWidget());
    if (waiting && waiting == dlg.waitingWindow && waiting->closeTimer->interval() == 8000 &&
        waiting->closeTimer->isActive() && dlg.heightEdit->text().isEmpty()) {
      waited = true;
      waiting->closeTimer->start(0);
    }
  });
  watch.start();
  dlg.detectButton->click();
  uitest::WaitForJobs();
  watch.stop();
  EXPECT_TRUE(waited);
  EXPECT_EQ(dlg.waitingWindow, nullptr);
  EXPECT_EQ(frontEnd.Questions, std::vector<std::string>{qv::g_GlobalString.PutTheCard});
  EXPECT_EQ(dlg.heightEdit->text(), "85.0");  // 201/60 inch
  EXPECT_EQ(dlg.detectButton->toolTip(), "c9");
  const auto log = PrinterLog(3);  // the read at show, the start, the read of the height
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "1B 1D 1E 00 1B 00 00 1B 1D 1F");
  EXPECT_EQ(log[2], "1B 1D 1E 05 03 01 4E 1B 1D 1F");
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(CardDialogs, CancelledMeasurementSendsNothing) {
  CardDialog& dlg = Show(true);
  dlg.heightEdit->setText("12.0");
  dlg.detectButton->setToolTip("c9");
  frontEnd.Answers = {false};
  dlg.detectButton->click();
  uitest::WaitForJobs();
  EXPECT_EQ(frontEnd.Questions, std::vector<std::string>{qv::g_GlobalString.PutTheCard});
  EXPECT_EQ(dlg.heightEdit->text(), "12.0");
  EXPECT_EQ(dlg.detectButton->toolTip(), "");
  StopPrinter();
  EXPECT_EQ(PrinterLog().size(), 1u);  // the read at show only
}

TEST_F(CardDialogs, OfflinePrinterIsReportedAndNothingSent) {
  cups->StopQueue("QA-210");
  CardDialog& dlg = Show(true);
  EXPECT_EQ(SelectedRow(dlg.topOfFormList), -1);
  Choose(dlg.leftMarginList, 1);
  dlg.heightEdit->setText("85.0");
  dlg.setButton->click();
  uitest::WaitForJobs();
  ASSERT_EQ(frontEnd.Messages.size(), 2u);  // the read at show and the set
  for (const uitest::Message& m : frontEnd.Messages) {
    EXPECT_EQ(m.Kind, MessageKind::Error);
    EXPECT_EQ(m.Caption, qv::g_GlobalString.HintTitle);
    EXPECT_EQ(m.Text, qv::g_GlobalString.PrinterNotFound);
  }
  EXPECT_FALSE(dlg.isVisible());  // closes whatever the write gave
  StopPrinter();
  EXPECT_TRUE(PrinterLog().empty());
}

TEST_F(CardDialogs, EscapeCancelsTheModalDialog) {
  CardDialog& dlg = Dialog();
  dlg.UseLayoutWithHeight(true);
  QTimer press;
  press.setInterval(20);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != &dlg || frontEnd.ExchangeInProgress()) return;
    press.stop();
    QTest::keyClick(dlg.heightEdit, Qt::Key_Escape);
  });
  int cancelClicks = 0;
  QObject::connect(dlg.cancelButton, &QPushButton::clicked, [&] { ++cancelClicks; });
  press.start();
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_EQ(cancelClicks, 1);  // Esc presses cancelButton
  EXPECT_FALSE(dlg.isVisible());
}

// The decimal separator of the user's locale shows in the list entries; the
// height keeps "." so that what the dialog shows can be set again.
TEST_F(CardDialogs, CommaLocaleKeepsTheHeightUsable) {
  const std::string locales = dir.File("locales");
  ASSERT_TRUE(qv::test::CompileLocale(locales, "de_DE")) << "localedef could not compile de_DE (Debian package locales)";
  env.emplace_back("LOCPATH", locales);
  env.emplace_back("LC_ALL", "de_DE.UTF-8");
  ASSERT_EQ(qv::GetDecimalSeparator(), ',');

  SetCard("1B 1D 1E 00 1A C9 00 1B 1D 1F");
  CardDialog& dlg = Show(true);
  EXPECT_EQ(dlg.topOfFormList->item(0)->text(), "-19/60 Inch (-8,04mm)");
  EXPECT_EQ(dlg.leftMarginList->item(5)->text(), "5/10 Inch (12,70mm)");
  EXPECT_EQ(dlg.heightEdit->text(), "85.0");
  QTest::keyClick(dlg.heightEdit, Qt::Key_Backspace);
  QTest::keyClicks(dlg.heightEdit, ",5");
  EXPECT_EQ(dlg.heightEdit->text(), "85.5");
  dlg.setButton->click();
  uitest::WaitForJobs();
  // The set of the height, the read at show, the dialog's set, its read-back.
  const auto log = PrinterLog(4);
  ASSERT_EQ(log.size(), 4u);
  // 85.5 mm = 202/60 inch; the other settings as read (the printer's start values).
  EXPECT_EQ(log[2], std::string(kOpen) +
                            " 1B 1D 1E 04 13 00 00 1B 1D 1F 1B 1D 1E 00 1A CA 00 1B 1D 1F 1B 1D 1E 00 0B 00 1B 1D 1F "
                            "1B 1D 1E 00 10 07 1B 1D 1F " +
                            kClose);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(CardDialogs, ChineseTextsFit) {
  UseLanguage(qv::kSimplifiedChinese);
  for (bool withHeight : {true, false}) {
    SCOPED_TRACE(withHeight);
    CardDialog& dlg = Show(withHeight);
    EXPECT_EQ(dlg.copyModeList->item(0)->text().toStdString(), qv::g_GlobalString.Auto);
    EXPECT_EQ(uitest::CutOrOverlapping(&dlg), std::vector<std::string>{});
    dlg.hide();
  }
}

// The key filter needs no printer.
class CardDialogKeys : public CardDialogTest<uitest::UiTest> {};

TEST_F(CardDialogKeys, HeightTakesDigitsPointAndBackspaceOnly) {
  struct Row {
    std::string keys;  // '\b' Backspace, '\x01' Left, '\x7f' Delete
    std::string text;
  };
  const Row rows[] = {
      {"85.0", "85.0"},
      {"8a5,0x", "850"},
      {"-8+5 e", "85"},
      {"85\b", "8"},
      {"123\x01\x7f", "12"},
      {"1\x01\x01\b.", ".1"},
  };
  CardDialog& dlg = Dialog();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    dlg.heightEdit->clear();
    for (char c : row.keys) {
      if (c == '\b') QTest::keyClick(dlg.heightEdit, Qt::Key_Backspace);
      else if (c == '\x01') QTest::keyClick(dlg.heightEdit, Qt::Key_Left);
      else if (c == '\x7f') QTest::keyClick(dlg.heightEdit, Qt::Key_Delete);
      else QTest::keyClick(dlg.heightEdit, c);
    }
    EXPECT_EQ(dlg.heightEdit->text().toStdString(), row.text);
  }
  // Pasted text passes the same filter.
  dlg.heightEdit->setText("8");
  dlg.heightEdit->end(false);
  dlg.heightEdit->insert(",5");
  EXPECT_EQ(dlg.heightEdit->text(), "8");
  dlg.heightEdit->insert(".5");
  EXPECT_EQ(dlg.heightEdit->text(), "8.5");
}

}  // namespace
