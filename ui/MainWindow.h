// The main window: one page of printer settings as up to fifteen picture
// buttons with their names and current values, a mode button to the next
// page, and (when started on page 100) the port list through which the item
// dialog writes on that page.
#pragma once

#include "PrinterNow.h"
#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "RunState.h"
#include "ProgramOptions.h"
#include "MenuModel.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace qv::ui {

class ItemDialog;
class SessionJob;
class AboutBox;
class SpecialNote;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kItemButtons = 15;

  // The window for the session's printer (a session without a printer: the
  // window says so), starting on state.startPage.
  MainWindow(PrinterSession& session, QtFrontEnd& frontEnd, RunState state, QWidget* parent = nullptr);
  ~MainWindow() override;

  const RunState& State() const { return m_state; }
  // The special note shown before the advanced page, created when first
  // needed.
  SpecialNote& AdvancedPageNote();
  // The about box, made when first asked for, and shown.
  AboutBox& ShowAboutBox();

  std::vector<std::string> m_portEntries;
  std::vector<std::string> m_portFiles;
  ItemDialog* m_itemDialog = nullptr;
  ProgramOptions m_options;

  QGroupBox* itemsGroup;
  std::array<QToolButton*, kItemButtons> itemButtons{};      // btn01 .. btn15
  std::array<QLabel*, kItemButtons> nameLabels{};       // lbl01 .. lbl15
  std::array<QLabel*, kItemButtons> valueLabels{};      // lbl012 .. lbl152
  QGroupBox* modeGroup;
  QToolButton* modeButton;
  QLabel* modeLabel;
  QComboBox* portCombo;
  QTimer* portRefreshTimer;
  QPushButton* closeButton;
  QLabel* argumentsLabel;
  QLabel* portLabel;
  QLabel* noPrinterLabel;
  // The settings profile commands (Save, Compare, Restore) in the menu bar;
  // enabled only for a printer that can be read back (online, on USB).
  QMenuBar* menuBar;
  QMenu* profileMenu;
  QMenu* helpMenu;
  QAction* aboutAction;
  QAction* saveProfileAction;
  QAction* compareProfileAction;
  QAction* restoreProfileAction;

  // Operations of the window and its handlers, public so that the tests can
  // drive them as the user would.
  void LoadOptions();
  // Lays the page out; where the printer can be read, the values are read by
  // a job first (with the waiting window), and `then` runs once the page is
  // shown (pageShown follows).
  void ShowPage(bool warnOnReadFailure, std::function<void()> then = {});
  // True once a page has been shown.
  bool PageShown() const { return m_pageShown; }
  void RefreshPortList();
  void onItemClicked(int tag);
  void onModeClicked();
  void onCloseClicked();
  void onPortChanged();
  void onPortRefreshTimer();
  // The profile commands: the file dialog, then the work on that file.
  void onSaveProfileTriggered();
  void onCompareProfileTriggered();
  void onRestoreProfileTriggered();
  // Each reads the printer by a job; `then(saved)` follows the save.
  void SaveProfileTo(const std::string& path, std::function<void(bool)> then = {});
  void CompareWithProfile(const std::string& path);
  void RestoreFromProfile(const std::string& path);
  // The menu bar's height above the page (0 for a menu bar the desktop
  // shows itself); the design's sizes are for the area below it.
  int MenuBarHeight() const;

  // The page the mode button leads to from the page shown.
  static std::uint8_t TargetPage(std::uint8_t page);

 signals:
  // The window has closed: the program ends.
  void closed();
  // A page has been laid out with the values read (ShowPage).
  void pageShown();

 protected:
  void closeEvent(QCloseEvent* event) override;  // the report, then the program ends
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses closeButton
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetUp();
  // The short title of the item's current value; empty when it has none.
  std::string ValueTitle(std::int32_t index, bool readSucceeded) const;
  // The steps of ShowPage: the read of the page shown (with the waiting
  // window), the mode button to the next page, the items, the window's size.
  struct PageLayout {
    int items = 0;
    int row = 0;  // height of a row of items
    int rightEdge = 0;
    int contentBottom = 0;
    int rightColumnBottom = 0;
  };
  void ReadShownPage(std::function<void(bool)> then);
  void ShowModeGroup();
  void ShowItem(int index, bool readSucceeded, int nameWidth);
  PageLayout PlaceItems(bool readSucceeded);
  void FitToPage(PageLayout layout);
  void ArrangeBottom();
  void PlaceModeGroup();
  void SetUpProfileMenu();
  // Enables the profile commands for a printer that can be read back, and
  // says in their tool tips why they are not when it cannot.
  void EnableProfileCommands(const PrinterNow& now);
  // The folder of the latest profile chosen, kept per user.
  QString ProfileFolder() const;
  void RememberProfileFolder(const QString& file);

  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  RunState m_state;
  std::unique_ptr<SpecialNote> m_specialNote;
  std::unique_ptr<AboutBox> m_aboutBox;
  bool m_modeGroupHidden = false;
  bool m_pageShown = false;
  bool m_finished = false;  // the report on close is written once
  QPointer<SessionJob> m_reportJob;
};

}  // namespace qv::ui
