// The notice windows, the real message box, the button pictures and the
// wait that keeps the windows alive while the printer works.
#include "UiFixture.h"

#include "AboutBox.h"
#include "SessionJob.h"
#include "WaitingWindow.h"
#include "SpecialNote.h"
#include "UiSupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>
#include <optional>

using namespace uitest;

namespace {

class NoticeWindows : public UiTest {};

TEST_F(NoticeWindows, WaitingDotsCycleThroughSixAndNone) {
  qv::ui::WaitingWindow w(frontEnd);
  EXPECT_EQ(w.windowTitle().toStdString(), qv::g_GlobalString.ReadingPrinter);
  EXPECT_EQ(w.waitingLabel->text().toStdString(), qv::g_GlobalString.WaitingForPrinterRW);
  EXPECT_EQ(w.dotTimer->interval(), 500);
  EXPECT_EQ(w.closeTimer->interval(), 20000);
  EXPECT_FALSE(w.dotTimer->isActive());
  EXPECT_EQ(w.dotLabel->text(), "");
  w.show();
  EXPECT_TRUE(w.dotTimer->isActive());
  EXPECT_TRUE(w.closeTimer->isActive());
  std::vector<QString> seen;
  const auto record = [&] { seen.push_back(w.dotLabel->text()); };
  QObject::connect(w.dotTimer, &QTimer::timeout, &w, record);
  ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 8; }));
  const std::vector<QString> expected = {". ", ". . ", ". . . ", ". . . . ", ". . . . . ", ". . . . . . ", "", ". "};
  EXPECT_EQ(std::vector<QString>(seen.begin(), seen.begin() + 8), expected);
}

TEST_F(NoticeWindows, WaitingWindowIsWiderInEnglish) {
  UseLanguage(qv::kSimplifiedChinese);
  qv::ui::WaitingWindow chinese(frontEnd);
  UseLanguage(qv::kEnglish);
  qv::ui::WaitingWindow english(frontEnd);
  EXPECT_EQ(chinese.width(), 334);
  // 20 wider, and more where the desktop's font needs it for the text.
  EXPECT_GE(english.width(), 334 + 20);
  EXPECT_EQ(CutOrOverlapping(&english), std::vector<std::string>{});
  EXPECT_EQ(CutOrOverlapping(&chinese), std::vector<std::string>{});
}

// Shown modally, the window closes itself 20 s after it was shown: its close
// timer runs from the showing on with that time left, once, and its firing
// ends the modal showing. The time is read from the timer, not waited for.
TEST_F(NoticeWindows, WaitingWindowShownModallyClosesItselfAfterItsInterval) {
  qv::ui::WaitingWindow w(frontEnd);
  w.closeTimer->setInterval(300);
  w.exec();  // returns without anyone closing it
  EXPECT_FALSE(w.isVisible());
}

TEST_F(NoticeWindows, SpecialNoteRecordsTheAnswer) {
  qv::ui::SpecialNote note(frontEnd);
  EXPECT_EQ(note.windowTitle().toStdString(), qv::g_GlobalString.SpecialNoteTitle);
  EXPECT_EQ(note.warningLabel->text().toStdString(), "        " + qv::g_GlobalString.SpecialNote);
  EXPECT_FALSE(note.m_confirmed);
  HandleModal([&] { note.exec(); }, [&](QWidget*) { QTest::mouseClick(note.okButton, Qt::LeftButton); });
  EXPECT_TRUE(note.m_confirmed);
  HandleModal([&] { note.exec(); }, [&](QWidget*) { QTest::keyClick(&note, Qt::Key_Escape); });
  EXPECT_FALSE(note.m_confirmed);
  note.m_confirmed = true;
  HandleModal([&] { note.exec(); }, [&](QWidget*) { note.close(); });  // the close box
  EXPECT_TRUE(note.m_confirmed);
}

TEST_F(NoticeWindows, SpecialNoteWithoutTheTechniciansLineIsShorter) {
  const std::string saved = qv::g_GlobalString.OnlyForTechnical;
  qv::g_GlobalString.OnlyForTechnical = "!";  // a line that needs no extra width
  qv::ui::SpecialNote with(frontEnd);
  qv::g_GlobalString.OnlyForTechnical.clear();
  qv::ui::SpecialNote without(frontEnd);
  qv::g_GlobalString.OnlyForTechnical = saved;
  without.show();
  EXPECT_FALSE(without.audienceGroup->isVisible());
  EXPECT_EQ(without.height(), with.height() - with.audienceGroup->height());
}

TEST_F(NoticeWindows, AboutBoxShowsTheProductAndItsPicture) {
  qv::ui::AboutBox about;
  EXPECT_EQ(about.windowTitle(), "About");
  EXPECT_TRUE(about.findChild<QLabel*>("ProductName")->text().startsWith("Quorvant"));
  EXPECT_FALSE(about.findChild<QLabel*>("ProgramIcon")->pixmap().isNull());
  EXPECT_TRUE(about.findChild<QLabel*>("License")->text().endsWith("Apache-2.0")) << about.findChild<QLabel*>("License")->text().toStdString();
}

// One test with the real message box: its icon, texts and a standard button
// in the user's language (Qt's own translation).
TEST_F(NoticeWindows, RealMessageBoxUsesTheKindsIconAndTranslatedButtons) {
  qv::ui::QtFrontEnd real;
  struct Case {
    qv::MessageKind kind;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {{qv::MessageKind::Information, QMessageBox::Information},
                        {qv::MessageKind::Warning, QMessageBox::Warning},
                        {qv::MessageKind::Error, QMessageBox::Critical}};
  for (const Case& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text, caption;
    HandleModal([&] { real.ShowMessage(c.kind, "Caption", "Text\r\nsecond line"); }, [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      text = box->text();
      caption = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(text, "Text\r\nsecond line");
    EXPECT_EQ(caption, "Caption");
  }

  QTranslator translator;
  ASSERT_TRUE(translator.load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  QCoreApplication::installTranslator(&translator);
  QString okText;
  HandleModal([&] { real.ShowMessage(qv::MessageKind::Information, "c", "t"); }, [&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    okText = box->button(QMessageBox::Ok)->text();
    box->button(QMessageBox::Ok)->click();
  });
  QCoreApplication::removeTranslator(&translator);
  EXPECT_EQ(okText, translator.translate("QPlatformTheme", "OK"));
  EXPECT_FALSE(okText.isEmpty());
}

// A question is a question box whose buttons say what they do: the action
// (chosen with Enter) and Cancel (Escape) in the program's language; only the
// action answers yes.
TEST_F(NoticeWindows, AQuestionNamesItsActionOnItsButton) {
  qv::ui::QtFrontEnd real;
  for (const bool takeAction : {true, false}) {
    SCOPED_TRACE(takeAction);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool answer = !takeAction;
    HandleModal([&] { answer = real.Ask("Caption", "Write them?", "Restore"); }, [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      ASSERT_NE(box->defaultButton(), nullptr);
      EXPECT_EQ(box->defaultButton()->text(), "Restore");
      (takeAction ? box->defaultButton() : box->escapeButton())->click();
    });
    EXPECT_EQ(icon, QMessageBox::Question);
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QString::fromStdString(qv::g_GlobalString.ParametersBtnCancel), "Restore"}));
    EXPECT_EQ(answer, takeAction);
  }
}

TEST_F(NoticeWindows, PicturesAreFoundWithoutRegardToCaseWithAFallback) {
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {{"01_LINE_SPACING", true}, {"01_line_spacing", true}, {" 99_Maintenance ", true},
                        {"100_Settings", true},    {"NO_SUCH", false},        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool found = false;
    const QIcon icon = qv::ui::ButtonPictureOrDefault(c.name, &found);
    EXPECT_EQ(found, c.found);
    EXPECT_FALSE(icon.isNull());
    // Drawn for the scale it is shown at: twice the pixels at scale 2.
    const QPixmap sharp = icon.pixmap(QSize(46, 38), 2.0);
    EXPECT_EQ(sharp.size(), QSize(92, 76));
  }
  // Every picture the menus may name exists.
  for (const char* name :
       {"00_ADVANCE", "01_LINE_SPACING", "02_FORM_LENGTH", "03_FORM_LOCK", "04_HEAD_BLANK", "05_BACK_HEADBLANK",
        "06_PEELING_POS", "07_COMPRESS", "08_PAGE_SKIP", "09_PRT_SPEED", "10_PRT_DIRECTION", "11_LOAD_PAPER",
        "12_QUIET_MODE", "13_AUTO_LF", "14_COPY_MODE", "15_HIGH_QUALITY", "16_EMULATION", "17_CHAR_MODE", "18_FONT",
        "19_ENG_PITCH", "20_CHI_PITCH", "21_SLASH_ZERO", "22_INTL_CHAR", "23_CHAR_SET", "24_BAUD_RATE", "25_PARITY",
        "26_DATA_BIT", "27_STOP_BIT", "28_PROTOCOL", "29_HEAD_PIN", "30_PIN_SWITCH", "31_PAPER_SIGN",
        "32_LEFT_SPACE", "33_GRADIENT", "34_BLACK_SIGN", "35_LANGUAGE", "36_BLACK_SIGN_POS", "37_EJECTDIR",
        "40_CUT_POS_FEED", "41_COVER_DETECT", "42_FORM_WIDTH", "43_CUTTER_SET", "44_ERROR_BEEP", "45_CODE_PAGE",
        "46_SELF_CHECK_FONT", "47_INVOICE_TYPE", "99_MAINTENANCE", "100_SETTINGS"})
    EXPECT_FALSE(qv::ui::ButtonPicture(name).isNull()) << name;
}

TEST_F(NoticeWindows, ErrorInAHandlerIsShownAndTheProgramGoesOn) {
  QPushButton button;
  QObject::connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("broken handler"); });
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Kind, qv::MessageKind::Error);
  EXPECT_EQ(frontEnd.Messages[0].Caption, qv::g_GlobalString.ErrorTitle);
  EXPECT_EQ(frontEnd.Messages[0].Text, "broken handler");
}

// While a window's job runs the windows keep working, user input is dropped
// (never delivered later), a message box of the work takes input, and the
// window takes input again once the job has ended.
class ExchangeWait : public UiPrinterTest {};

TEST_F(ExchangeWait, InputDuringAJobIsDroppedAndTheWindowTakesInputAgainAfterIt) {
  StopPrinter();
  StartPrinter({"--fault", "late-answer", "--late-ms", "700"});
  ASSERT_FALSE(session->FindRoute());
  QPushButton button("Read");
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  // The work tells the user something first: a real message box, on this
  // thread, answered by a click while the job runs.
  qv::ui::QtFrontEnd real;
  std::string boxName;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    answer.stop();
    boxName = box->objectName().toStdString();
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  ASSERT_FALSE(session->FindRoute());
  ASSERT_EQ(session->RouteKey(), "usb");
  answer.start();
  std::optional<bool> read;
  qv::ui::RunJob(
      &button, frontEnd,
      [&real, &printer = *session] {
        real.ShowMessage(qv::MessageKind::Information, "Caption", "From the worker");
        return printer.ReadPage(qv::kPageBase);
      },
      [&](bool succeeded) { read = succeeded; });
  // A click and a key arrive half-way through the read.
  bool sentDuringJob = false;
  QTimer::singleShot(300, &button, [&] {
    sentDuringJob = frontEnd.ExchangeInProgress();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
  });
  ASSERT_TRUE(WaitForJobs());
  EXPECT_EQ(boxName, "qvMessageBox");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(*read);
  EXPECT_TRUE(sentDuringJob);
  EXPECT_GT(ticks, 20);  // timers fired while the printer was silent
  // Dropped: not delivered after the job either.
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(clicks, 0);
  // The window takes input again.
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(clicks, 2);
}

// The waiting window's linger after a read that succeeded is a timer: the
// event loop goes on meanwhile, and the job reports its end after it; work
// that failed ends at once.
class JobLinger : public UiTest {};

TEST_F(JobLinger, TheLingerAfterASuccessIsATimerAndAFailureEndsAtOnce) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds);
    QElapsedTimer clock;
    clock.start();
    qint64 endedAt = -1;
    auto* job = new qv::ui::SessionJob(nullptr, frontEnd, [succeeds] { return succeeds; },
                                       {.waitingWindow = true, .lingerOnSuccess = true});
    const QPointer<qv::ui::SessionJob> alive(job);
    QObject::connect(job, &qv::ui::SessionJob::result, [&] { endedAt = clock.elapsed(); });
    int firedMeanwhile = 0;
    bool waitingShown = false;
    QTimer meanwhile;
    meanwhile.setInterval(50);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
      if (endedAt >= 0 || !alive) return;
      ++firedMeanwhile;
      if (alive->Waiting() && alive->Waiting()->isVisible()) waitingShown = true;
    });
    meanwhile.start();
    job->start();
    ASSERT_TRUE(WaitForJobs());
    ASSERT_GE(endedAt, 0);
    if (succeeds) {
      EXPECT_GE(endedAt, qv::ui::kLingerMs);
      EXPECT_GE(firedMeanwhile, 5);
      EXPECT_TRUE(waitingShown);
    } else {
      EXPECT_LT(endedAt, qv::ui::kLingerMs);
    }
    WaitUntil([&] { return !alive; });
    EXPECT_FALSE(alive);  // the job deletes itself
  }
}

}  // namespace
