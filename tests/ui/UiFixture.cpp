/*
 * Builds the surroundings of a window test: environment variables, a printer session, the
 * recording front end installed in the application and, for printer tests, a simulated USB printer
 * behind a CUPS queue. The printer fixture's SetUp runs after the base one, and its TearDown
 * before it. Waits for jobs and log lines go through WaitUntil, which keeps Qt events running;
 * modal windows are caught by a timer that fires inside their own event loop. The remaining
 * helpers write menu files and check a window's texts and layout.
 */
#include "UiFixture.h"

#include "SessionJob.h"

#include "PortNames.h"
#include "UiSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextDocument>
#include <QTextLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace uitest {

namespace {

// Goes both into the simulator's virtual.ini and into the queue's URI, so the queue and the
// virtual printer describe the same device. Its SN must stay equal to the serial that SetUp passes
// to MakeUsbDeviceUri.
constexpr const char* kDeviceId = "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;";

// The application object of the window tests (ui_test_main.cpp).
qv::ui::Application& App() {
  auto* app = dynamic_cast<qv::ui::Application*>(QCoreApplication::instance());
  if (!app) throw std::logic_error("the window tests need the program's application object");
  return *app;
}
}  // namespace

// Answers are used up in order: with {false, true} the first question gets false, the second true
// and a third the default true.
bool RecordingFrontEnd::AskNow(const std::string&, const std::string& text, const std::string& action) {
  Questions.push_back(text);
  QuestionActions.push_back(action);
  if (Answers.empty()) return true;
  const bool answer = Answers.front();
  Answers.pop_front();
  return answer;
}

void UiTest::UseLanguage(qv::ProgramLanguage language) {
  qv::LoadGlobalStringsFrom(language, qv::FindEmbeddedResource("RESSTRING"));
}

qv::PrinterSession& UiTest::NewSession(const std::string& printer) {
  // The old session is destroyed before the new one is built, so a reference returned by an
  // earlier call is dead from here on.
  session.reset();
  return session.emplace(printer, frontEnd);
}

void UiTest::SetUp() {
  // The variables are set before the session is built, so that whatever it reads from the
  // environment already points into the test's own directory.
  env.emplace_back("LC_ALL", "C.UTF-8");
  env.emplace_back("QV_USB_PORTS_FILE", dir.File("usb-ports.ini"));
  env.emplace_back("QV_DEBUG_MARKER", dir.File("no-marker"));
  UseLanguage(qv::kEnglish);
  App().SetFrontEnd(&frontEnd);
  NewSession("");
  // The program's options file of the main window: none, whatever lies
  // beside the test program.
  state.optionsFile = dir.File("none.ini");
}

void UiTest::TearDown() {
  // A job a test left running ends before its session goes.
  WaitForJobs();
  session.reset();
  // The front end is a member of the fixture and dies with it, while the application object lives
  // on, so its pointer is taken back.
  App().SetFrontEnd(nullptr);
  while (!env.empty()) env.pop_back();
}

std::string UiPrinterTest::SampleMenu() { return QV_SAMPLE_MENU; }

void UiPrinterTest::SetUp() {
  UiTest::SetUp();
  // The CUPS server is shared and outlives the test, which is why TearDown has to remove the queue
  // again.
  cups = &qv::test::CupsServer::Shared();
  socket = dir.File("printer.sock");
  log = dir.File("sim.log");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before anything below can read it.
  std::ofstream(dir.File("virtual.ini")) << "[QA210]\nSocket=" << socket << "\nDeviceID=" << kDeviceId << "\n";
  env.emplace_back("VXR_RW_VIRTUAL", dir.File("virtual.ini"));
  StartPrinter();
  cups->AddQueue("QA-210", qv::MakeUsbDeviceUri(kDeviceId, "VQ0001"));
  qv::PrinterSession& printer = NewSession("QA-210");
  printer.SetFiles(dir.File("QA-210"), SampleMenu());
  printer.Model().LoadAllFromFile(SampleMenu());
}

void UiPrinterTest::TearDown() {
  cups->RemoveQueue("QA-210");
  StopPrinter();
  UiTest::TearDown();
}

void UiPrinterTest::StartPrinter(const std::vector<std::string>& extra, const std::string& menu) {
  std::vector<std::string> args = {"--socket", socket, "--menu", menu, "--log", log};
  // Extra options follow the fixed ones, which name the socket and log that PrinterValue and
  // PrinterLog use.
  args.insert(args.end(), extra.begin(), extra.end());
  ASSERT_TRUE(sim.Start(args)) << sim.Error();
}

void UiPrinterTest::StopPrinter() { sim.Stop(SIGTERM); }

// Rereads the whole log on each poll. When the time runs out it returns the lines there are, so a
// caller that needs `atLeast` of them must check the size. With 0 it returns after the first read.
std::vector<std::string> UiPrinterTest::PrinterLog(std::size_t atLeast) {
  std::vector<std::string> lines;
  WaitUntil([&] {
    lines.clear();
    std::istringstream in(simtest::ReadFile(log));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines.size() >= atLeast;
  });
  return lines;
}

// Call it once per test: copy_file throws when the target file exists. It must also come before
// the start of a program that is to see the two variables.
void UiPrinterTest::UseDriverMenus() {
  std::filesystem::create_directories(dir.File("drivers/3"));
  std::filesystem::copy_file(SampleMenu(), dir.File("drivers/3/QA-210_Settings.Dat"));
  std::filesystem::create_directory(dir.File("run"));
  // A runtime directory is expected to be accessible to its owner alone (mode 0700).
  std::filesystem::permissions(dir.File("run"), std::filesystem::perms::owner_all);
  env.emplace_back("QV_DRIVER_DIR", dir.File("drivers"));
  env.emplace_back("XDG_RUNTIME_DIR", dir.File("run"));
}

// Returns INT32_MIN when the reply is too short, answers another code or has an unknown width.
std::int32_t UiPrinterTest::PrinterValue(std::uint8_t code) {
  std::ostringstream hex;
  // Code 0x23 gives "1B 1D 1E 05 03 01 23 1B 1D 1F". The cast to int keeps the code from printing
  // as a character, and the "0" pads codes below 16 to two digits.
  hex << "1B 1D 1E 05 03 01 " << std::hex << std::uppercase << (code < 16 ? "0" : "") << int(code) << " 1B 1D 1F";
  const simtest::Bytes reply = simtest::Transact(socket, simtest::Hex(hex.str()));
  // Prefix (5 bytes), count, then code, width, value bytes.
  if (reply.size() < 9 || static_cast<std::uint8_t>(reply[6]) != code) return INT32_MIN;
  // The bytes are made unsigned before they are shifted and joined. The size check above covers
  // one value byte only; for wider values at() throws if the reply ends early.
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(reply.at(i)); };
  switch (b(7)) {
    case 1:
      return b(8);
    case 2: {
      // Low byte first, with the top bit as a sign and the rest as magnitude: 05 80 gives 0x8005,
      // which is -5 and not the two's complement -32763.
      const int w = b(8) | (b(9) << 8);
      return (w & 0x8000) ? -(w & 0x7FFF) : w;
    }
    case 3:
      // Three-byte values come high byte first and have no sign: 01 02 03 gives 0x010203, or
      // 66051.
      return (b(8) << 16) | (b(9) << 8) | b(10);
    default:
      return INT32_MIN;
  }
}

// `done` is tested before the clock, so it runs at least once even with a timeout of 0, and it may
// run many times. The limit is checked between rounds, so a handler that blocks can stretch it.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once when nothing is pending; the short sleep keeps the loop from
    // spinning and gives other threads time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Also true at once when no job has been started yet, so call it after the step that starts one.
bool WaitForJobs(int timeoutMs) {
  return WaitUntil([] { return qv::ui::SessionJob::Running() == 0; }, timeoutMs);
}

std::string AnswerModal(const std::function<void()>& action, int answer, int timeoutMs) {
  return HandleModal(action, [answer](QWidget* modal) {
    // A modal window that is not a QDialog is left open, though its name is still returned.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(answer);
  }, timeoutMs);
}

// `action` usually blocks in the event loop of the window it opens, so the timer is started first
// and does its work inside that loop. An empty result means that no modal window was seen in time,
// or that it had no object name.
std::string HandleModal(const std::function<void()>& action, const std::function<void(QWidget*)>& handle,
                        int timeoutMs) {
  std::string name;
  QTimer poll;
  QElapsedTimer elapsed;
  elapsed.start();
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      // The name is read before `handle` runs, which may close or delete the window.
      name = modal->objectName().toStdString();
      // Stopped before `handle`, so that an event loop started in there cannot call this again for
      // the same or a further window.
      poll.stop();
      handle(modal);
    } else if (elapsed.elapsed() > timeoutMs) {
      // Giving up only ends the polling; `action` still runs until it returns by itself.
      poll.stop();
    }
  });
  poll.start();
  action();
  poll.stop();
  return name;
}

std::vector<TestItem> TestItems(int count, int entries) {
  std::vector<TestItem> items;
  for (int k = 0; k < count; ++k) {
    TestItem item;
    item.Title = "Item " + std::to_string(k + 1);
    item.Entries = entries;
    // TestMenu writes codes as two hex digits, so 223 items (0x21 to 0xFF) are the limit.
    item.Code = 0x21 + k;
    items.push_back(item);
  }
  return items;
}

std::string TestMenu(const std::vector<std::pair<std::string, std::vector<TestItem>>>& sections,
                     bool withHeaders) {
  std::ostringstream out;
  out << "[GlobalSettings]\nMenuVersion=0\nPrinterName=QA-210\nSectionCount=6\n"
         "EnterInstruction=1B 1D 1E 05 01 1B 1D 1F\nSaveInstruction=1B 1D 1E 05 02 1B 1D 1F\n"
         "InstructionTail=1B 1D 1F\nGetInstructionClass=1B 1D 1E 05 03\nReturnPrefix=1B 1D 1E 05 03\n"
         "AffirmReadDisable=0\nReadOnLastFail=1\nTimeOutItem=3000\nTimeOutPage=3500\nSleepBeforeRead=30\n"
         "MinusEnable=1\n\n";
  if (withHeaders) {
    out << "[BaseItemME]\nIcon=100_SETTINGS\nTitle.EN=Basic settings\nNote.EN=Basic page\n\n"
           "[BaseItem00]\nIcon=00_ADVANCE\nTitle.EN=Advanced settings\nNote.EN=Advanced page\n\n"
           "[BaseItem99]\nIcon=99_MAINTENANCE\nTitle.EN=Maintenance\nNote.EN=Maintenance page\n\n";
  }
  for (const auto& [prefix, items] : sections) {
    // True when the prefix starts with "SubGroup": "Base" becomes [BaseSection], while
    // "SubGroup01" stays [SubGroup01]. The items are [BaseItem01] and [SubGroup01Item01].
    const bool sub = prefix.rfind("SubGroup", 0) == 0;
    out << "[" << prefix << (sub ? "" : "Section") << "]\nItemCount=" << items.size() << "\n\n";
    for (std::size_t k = 0; k < items.size(); ++k) {
      const TestItem& item = items[k];
      // Room for two hex digits and the terminating zero; snprintf would cut a longer code.
      char code[3];
      std::snprintf(code, sizeof code, "%02X", item.Code);
      char setCode[3];
      std::snprintf(setCode, sizeof setCode, "%02X", item.SetCode < 0 ? item.Code : item.SetCode);
      // Section number and TaskIndex count from 1, Name from 0: the first item of "Base" is
      // BaseItem01 with the name Base0.
      out << "[" << prefix << "Item" << (k + 1 < 10 ? "0" : "") << (k + 1) << "]\n"
          << "TaskIndex=" << (k + 1) << "\nName=" << prefix << k << "\nIcon=" << item.Icon << "\n"
          << "Title.EN=" << item.Title << "\nNote.EN=" << item.Note << "\n"
          << "GetInstruction=" << code << "\nSetInstruction=1B 1D 1E 00 " << setCode << "\n"
          << "ParameterCount=" << item.Bytes << "\nRuleType=ENUM\nRule.EN=";
      // Entries are separated by a backslash and the letter r, not by a carriage return, so the
      // rule stays on one line: 0=Item 1 value 0\r1=Item 1 value 1.
      for (int e = 0; e < item.Entries; ++e) out << (e ? "\\r" : "") << e << "=" << item.Title << " value " << e;
      out << "\nDefault=" << item.Default << "\n";
      if (item.SubGroup) out << "SubGroup=" << item.SubGroup << "\n";
      out << "\n";
    }
  }
  return out.str();
}

void WriteMenuFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << text;
}

// Lays the text out as Qt would draw it and looks for faults in two ways: missing-glyph boxes in
// the runs, and characters that none of the fonts used supports.
std::string MissingGlyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  // Glyph runs exist only for text that has been put into lines, so lines are created until the
  // text is used up.
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  QStringList families;
  bool box = false;
  for (const QGlyphRun& run : runs) {
    if (!families.contains(run.rawFont().familyName())) families << run.rawFont().familyName();
    for (quint32 glyph : run.glyphIndexes()) box = box || glyph == 0;  // glyph 0: the missing-glyph box
  }
  QString missing;
  // Going by UCS-4 keeps a character outside the basic plane whole instead of testing its two
  // surrogates.
  for (char32_t c : text.toUcs4()) {
    const QChar::Category category = QChar::category(c);
    if (QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format) continue;
    bool drawn = false;
    for (const QGlyphRun& run : runs) drawn = drawn || run.rawFont().supportsCharacter(c);
    if (!drawn && !missing.contains(QString::fromUcs4(&c, 1))) missing += QString::fromUcs4(&c, 1);
  }
  if (missing.isEmpty() && !box) return {};
  // "?" stands for a box that was drawn although each character is supported by one of the fonts
  // used.
  return "no glyph for \"" + (missing.isEmpty() ? QStringLiteral("?") : missing).toStdString() + "\" in " +
         families.join(", ").toStdString();
}

namespace {

// The texts a control shows, as plain text.
QStringList ShownTexts(QWidget* w) {
  QStringList texts;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    QString text = label->text();
    // An AutoText label is judged by Qt's own test for rich text. Converting it keeps tags from
    // being checked as if they were shown.
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
      QTextDocument doc;
      doc.setHtml(text);
      text = doc.toPlainText();
    }
    texts << text;
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    texts << button->text();
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    texts << group->title();
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  }
  return texts;
}

}  // namespace

std::vector<std::string> CutOrOverlapping(QWidget* window) {
  std::vector<std::string> faults;
  std::vector<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    // isVisibleTo asks whether the control would show once the window does, so a window that is
    // still hidden can be checked too.
    if (name.isEmpty() || name.startsWith("qt_") || !w->isVisibleTo(window)) continue;
    controls.push_back(w);
  }
  for (QWidget* w : controls) {
    const std::string name = w->objectName().toStdString();
    // A widget's geometry is in its parent's coordinates, hence the comparison with the parent's
    // rect().
    if (!w->parentWidget()->rect().contains(w->geometry())) faults.push_back(name + ": outside its parent");
    bool cut = false;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty()) {
        // A wrapping label can only run out of height at its given width; one that does not wrap
        // can be too narrow or too low.
        cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                : label->sizeHint().width() > label->width() ||
                                      label->sizeHint().height() > label->height();
      }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      cut = button->sizeHint().width() > button->width() || button->sizeHint().height() > button->height();
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      // The title needs 16 pixels beyond its own width: one of 90 pixels is cut in a box narrower
      // than 106.
      cut = QFontMetrics(group->font()).horizontalAdvance(group->title()) + 16 > group->width();
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      // The entries as the list lays them out (margins, tabs expanded).
      for (int i = 0; i < list->count(); ++i)
        if (list->sizeHintForIndex(list->model()->index(i, 0)).width() > list->viewport()->width()) {
          faults.push_back(name + ": entry cut: " + list->item(i)->text().toStdString());
          // One cut entry is enough to report the list.
          break;
        }
    }
    if (cut) faults.push_back(name + ": text cut");
    for (const QString& text : ShownTexts(w)) {
      const std::string missing = MissingGlyphs(text, w->font());
      if (!missing.empty()) faults.push_back(name + ": " + missing);
    }
  }
  // Visits each pair once. Only siblings are compared, as their geometries share one coordinate
  // system; controls that merely touch do not intersect.
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j)
      if (controls[i]->parentWidget() == controls[j]->parentWidget() &&
          controls[i]->geometry().intersects(controls[j]->geometry()))
        faults.push_back(controls[i]->objectName().toStdString() + " and " +
                         controls[j]->objectName().toStdString() + " overlap");
  return faults;
}

}  // namespace uitest
