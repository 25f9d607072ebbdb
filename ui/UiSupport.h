// What every window of the program shares: message boxes in the program's
// texts, the guard that turns an error raised in a handler into a message,
// the wait that keeps the windows alive while the printer works, the button
// pictures and a few conversions.
#pragma once

#include "GlobalStrings.h"
#include "Messages.h"

#include <QApplication>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;

namespace qv {
class TRWPrinter;
}

namespace qv::ui {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string S(const QString& text) { return text.toStdString(); }

// --- messages ---------------------------------------------------------------

// The user-message sink of the windows: a modal QMessageBox with the kind's
// icon and one OK button, owned by the active window.
class TQtMessages final : public IUserMessages {
 public:
  void ShowMessage(TMessageKind kind, const std::string& caption, const std::string& text) override;
};

// Shows a message through the sink in use (UserMessages()).
void ShowMsg(TMessageKind kind, const std::string& caption, const std::string& text);

// An information question with OK and Cancel; true for OK. Tests answer it
// through SetQuestionHandler.
bool AskOkCancel(const std::string& caption, const std::string& text);
using TQuestionHandler = std::function<bool(const std::string& caption, const std::string& text)>;
// Empty handler: the real message box.
void SetQuestionHandler(TQuestionHandler handler);

// Runs a handler body; an error it raises is shown (ErrorTitle, error icon)
// and the program goes on.
void ShowHandlerError(const char* what);
template <class F>
void Guarded(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ShowHandlerError(e.what());
  } catch (...) {
    ShowHandlerError("unknown error");
  }
}

// The application: an error that escapes a handler anyway is shown instead
// of ending the program.
class TQvApplication : public QApplication {
 public:
  TQvApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Installs what the windows need of the core: the message sink, the waiter
// for printer exchanges, the waiting window of the menu fetch and Qt's own
// translations for the text table's language. Call once, after the
// application object exists and the texts are loaded.
void InstallWindowServices();
// Withdraws them again (tests).
void RemoveWindowServices();

// --- controls the windows share -------------------------------------------------

// Esc without modifiers presses `button` (a disabled button stays unpressed);
// true when the key was that Esc, so the caller passes nothing on.
bool PressOnEscape(QKeyEvent* event, QAbstractButton* button);

// Single-selection lists: the selected row (-1 for none), and selecting one
// row (nothing for a row the list does not have), scrolled to the middle.
int SelectedRow(const QListWidget* list);
void SelectRow(QListWidget* list, int row);
// Width a list needs to show its widest entry whole (tabs expanded), with
// its frame and, when its entries do not fit `height`, the scroll bar.
int NeededListWidth(QListWidget* list, int height);

// A push button of that object name that Enter does not press.
QPushButton* NewDialogButton(QWidget* parent, const char* name);
// The explanation frame: a group box `grp1` with a bold title holding the
// word-wrapping plain-text label `lblInfo` in the normal weight.
void NewNoteFrame(QWidget* parent, QGroupBox*& grp1, QLabel*& lblInfo);

// --- waiting while the printer works ------------------------------------------

// The waiter of the printer exchanges: runs a nested event loop, so windows
// repaint and timers fire, until the worker's end wakes it. User input that
// arrives meanwhile (mouse, keys) is held back and delivered after the
// exchange, so no second exchange can start during the first.
void WaitForWorkerWithEvents(TRWPrinter& worker);

// Keeps the event loop running for `ms` milliseconds (never a gap above a
// few milliseconds).
void ProcessEventsFor(int ms);

// After a successful read: 51 times give up the time slice, process pending
// events (user input waits) and sleep 10 ms, so the waiting window stays up
// about half a second.
void LingerAfterRead();
// Its pause: kLingerSteps turns of the event loop, kLingerStepMs apart.
inline constexpr int kLingerSteps = 51;
inline constexpr int kLingerStepMs = 10;

// --- pictures -------------------------------------------------------------------

constexpr int kPictureWidth = 46;
constexpr int kPictureHeight = 38;

// The button picture of that name (letter case ignored), drawn from its SVG
// source at whatever size and scale it is shown; a null icon when there is
// no such picture.
QIcon ButtonPicture(std::string_view name);
// The picture, or "100_Settings" when there is none of that name.
QIcon ButtonPictureOrDefault(std::string_view name, bool* found = nullptr);
// The program's icon and the about box's picture.
QIcon ProgramIcon();
QIcon AboutPicture();

}  // namespace qv::ui
