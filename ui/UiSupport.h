// What every window of the program shares: message boxes in the program's
// texts, the guard that turns an error raised in a handler into a message, the button
// pictures and a few conversions.
#pragma once

#include "GlobalStrings.h"
#include "QtFrontEnd.h"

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
class QPalette;
class QPushButton;

namespace qv::ui {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string S(const QString& text) { return text.toStdString(); }

// --- messages ---------------------------------------------------------------

// Runs a handler body; an error it raises is shown through `frontEnd`
// (ErrorTitle, error icon) and the program goes on.
void ShowHandlerError(IFrontEnd& frontEnd, const char* what);
template <class F>
void Guarded(IFrontEnd& frontEnd, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ShowHandlerError(frontEnd, e.what());
  } catch (...) {
    ShowHandlerError(frontEnd, "unknown error");
  }
}

// The application: an error that escapes a handler anyway is shown through
// its front end instead of ending the program.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // The front end errors that escape a handler are shown through: its own,
  // or (tests) another one; nullptr restores its own.
  QtFrontEnd& FrontEnd() { return *m_frontEnd; }
  void SetFrontEnd(QtFrontEnd* frontEnd) { m_frontEnd = frontEnd ? frontEnd : &m_ownFrontEnd; }

 private:
  QtFrontEnd m_ownFrontEnd;
  QtFrontEnd* m_frontEnd;
};

// Qt's own translations for the text table's language (the buttons of its
// dialogs), owned by the application.
void InstallQtTranslations(QApplication& app);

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
// The explanation frame: a group box `noteGroup` with a bold title holding the
// word-wrapping plain-text label `noteLabel` in the normal weight.
void NewNoteFrame(QWidget* parent, QGroupBox*& noteGroup, QLabel*& noteLabel);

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
// A palette of a dark colour scheme: its window colour is dark (Qt 6.4 has
// no colour-scheme setting). The button pictures and the about box's picture
// are drawn in their dark variant while the application's palette is one.
bool IsDarkPalette(const QPalette& palette);
// The colour a picture colour ("#rrggbb", any letter case) is drawn in on a
// dark window; empty for a colour the pictures are not drawn with.
QString DarkPictureColour(const QString& colour);

}  // namespace qv::ui
