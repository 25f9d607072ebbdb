// The windows against the real parts a user has: qvprinter-sim as a virtual
// USB printer behind a queue "QA-210" of a private CUPS server, real Qt
// widgets on the offscreen platform, and the windows' own front end with its
// message boxes recorded instead of shown, so a test sees what the user was
// told (text and icon).
#pragma once

#include "CupsServer.h"
#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "RunState.h"
#include "ScopedEnv.h"
#include "SimHarness.h"
#include "MenuModel.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

struct Message {
  qv::MessageKind Kind;
  std::string Caption;
  std::string Text;
};

// The windows' front end with everything but the message boxes and the
// questions real: the exchange wait and the waiting window are the program's.
// Messages are recorded; OK/Cancel questions are recorded and answered from
// `Answers` (OK when it is empty).
class RecordingFrontEnd final : public qv::ui::QtFrontEnd {
 public:
  void ShowMessageNow(qv::MessageKind kind, const std::string& caption, const std::string& text) override {
    Messages.push_back({kind, caption, text});
  }
  bool AskNow(const std::string& caption, const std::string& text, const std::string& action) override;

  std::vector<Message> Messages;
  std::deque<bool> Answers;
  std::vector<std::string> Questions;
  std::vector<std::string> QuestionActions;  // the action of each question (empty: OK/Cancel)
};

// Every window test: English texts, the recording front end (also the one
// the application shows errors escaping a handler through), a session
// without a printer and the windows' run state at its start values.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the texts of a language for the windows created afterwards.
  static void UseLanguage(qv::ProgramLanguage language);
  // A new session for `printer` in place of the one there was (windows on
  // the old one must be gone).
  qv::PrinterSession& NewSession(const std::string& printer);

  RecordingFrontEnd frontEnd;
  std::optional<qv::PrinterSession> session;
  qv::ui::RunState state;
  std::list<qv::test::ScopedEnv> env;
  qv::test::TempDir dir;
};

// A test with the virtual printer: the simulator runs on the sample menu
// (or the menu given to StartPrinter), the queue "QA-210" is a USB queue on
// it, and `session` is the session for "QA-210" with its files in `dir`
// and the sample menu loaded into its model.
class UiPrinterTest : public UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the simulator; SetUp starts it with no extra arguments unless a
  // test calls StopPrinter and this again.
  void StartPrinter(const std::vector<std::string>& extra = {}, const std::string& menu = SampleMenu());
  void StopPrinter();
  static std::string SampleMenu();
  // Start-up as the program does it: the sample menu as the driver menu of
  // the queue (QV_DRIVER_DIR=dir/drivers) and a private runtime directory
  // (XDG_RUNTIME_DIR=dir/run).
  void UseDriverMenus();

  // The commands the printer received, one entry per connection, as hex
  // text; waits (bounded) until at least `atLeast` connections are logged.
  std::vector<std::string> PrinterLog(std::size_t atLeast = 0);
  // The value the printer holds under one-byte get code `code`, read with a
  // raw exchange that does not go through the program.
  std::int32_t PrinterValue(std::uint8_t code);

  qv::test::CupsServer* cups = nullptr;
  simtest::SimProcess sim;
  std::string socket;
  std::string log;
};

// One item of a menu written for a test: an ENUM of `Entries` values 0, 1,
// ... titled "<Title> value k", reported under get code `Code` and set with
// 1B 1D 1E 00 <SetCode> (SetCode < 0: the same as Code).
struct TestItem {
  std::string Title = "Item";
  int Entries = 2;
  int Bytes = 1;
  int Code = 0x21;
  int SetCode = -1;
  int SubGroup = 0;
  std::string Icon = "01_LINE_SPACING";
  std::string Note;
  int Default = 0;
};
// Sections by prefix: "Base", "Advance", "Maintenance", "SubGroup01",
// "SubGroup02", "SubGroup64". The page headers of pages 0, 99 and 100 get
// pictures unless `withHeaders` is false.
std::string TestMenu(const std::vector<std::pair<std::string, std::vector<TestItem>>>& sections,
                     bool withHeaders = true);
// `count` items with distinct codes from 0x21 on.
std::vector<TestItem> TestItems(int count, int entries = 2);
// Writes text to a file (UTF-8, with the byte-order mark the sample uses).
void WriteMenuFile(const std::string& path, const std::string& text);

// Runs `action` and, while it runs, answers the first modal window that
// opens with `answer` (a QDialog is closed with done(answer)); returns its
// object name.
std::string AnswerModal(const std::function<void()>& action, int answer = 0, int timeoutMs = 20000);
// The same, but `handle` deals with the modal window (clicks a button of it,
// say); returns its object name.
std::string HandleModal(const std::function<void()>& action, const std::function<void(QWidget*)>& handle,
                        int timeoutMs = 20000);

// Processes events until `done` is true or the time is up; true when done.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Processes events until the windows' jobs (reads and writes of the printer,
// with what each window does after them, a modal window it opens included)
// have all ended; true when they have.
bool WaitForJobs(int timeoutMs = 30000);

// What a user would see cut, covered or missing in a window: among its named
// controls that are visible (Qt's own parts, named "qt_...", left out), texts
// that need more room than their control has (labels, buttons, group box
// titles, list entries), characters that no font (the control's, nor one Qt
// falls back to) has, so that they would show as boxes, controls that stick
// out of their parent and siblings that overlap. One line per fault, such as
// "heightLabel: text cut"; empty when none.
std::vector<std::string> CutOrOverlapping(QWidget* window);

// The characters of `text` that are drawn without a glyph in `font`, with
// the families Qt used for the text: "" when every character has its glyph
// (blanks and line breaks need none).
std::string MissingGlyphs(const QString& text, const QFont& font);

// The child widget of that object name and type (nullptr when there is none).
template <class T>
T* Child(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace uitest
