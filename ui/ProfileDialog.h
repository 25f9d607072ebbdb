// The main window's settings profiles: the dialog that compares the printer
// with a profile (a table of the items whose values differ, and what of the
// profile the printer's menu lacks; it writes nothing) and, in its restore
// form, writes the ticked differences and shows each item's result. The
// profile format and every step on the printer are the core's (profiles/),
// the same as qvctl's. The file dialogs are the main window's; this dialog
// takes the file's path, so tests drive it without a user.
#pragma once

#include "ApplyChanges.h"
#include "PrinterSession.h"
#include "ProfileCompare.h"
#include "QtFrontEnd.h"
#include "SettingsProfile.h"

#include <QDialog>

#include <optional>
#include <string>
#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace qv::ui {

// Makes sure the printer can be read (and so written with read-back): finds
// the queue's route afresh. False, the user told why, when the queue is not
// there or not online, or the printer is not on a USB port (a RAW job or a
// port file cannot be read back).
bool ReadyForProfiles(PrinterSession& session, IFrontEnd& frontEnd);

// Reads every page (a job of `window`, with the waiting window) and writes
// the printer's settings profile to `path` (beside it first, then renamed:
// the old file stays whole on failure). `then(written)` follows; every
// outcome is told through the front end.
void SaveSettingsProfile(PrinterSession& session, QtFrontEnd& frontEnd, const std::string& path, QWidget* window,
                         std::function<void(bool)> then = {});

class ProfileDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Compare, Restore };

  ProfileDialog(PrinterSession& session, QtFrontEnd& frontEnd, Mode mode, QWidget* parent = nullptr);
  ~ProfileDialog() override;

  // Reads the profile at `path`, checks its model (another model only when
  // the user confirms: once to compare, twice to restore), reads the
  // printer (a job, with the waiting window) and fills the table.
  // `then(loaded)` follows: false, the user told why, when the profile or
  // the printer cannot be used; nothing is written either way.
  void Load(const std::string& path, std::function<void(bool)> then = {});
  // True once the latest Load has filled the table.
  bool Loaded() const { return m_loaded; }

  // Restore: asks, then writes the ticked items (one command per page, an
  // item of pins alone), reads them back and lists each item's result.
  void onRestoreClicked();

  Mode DialogMode() const { return m_mode; }
  const SettingsProfile& Profile() const { return *m_profile; }
  const Comparison& Compared() const { return m_comparison; }
  // The result of the latest restore (empty before one).
  const std::optional<ApplyReport>& Report() const { return m_report; }
  // The changes of the ticked rows, in the table's order.
  std::vector<ValueChange> TickedChanges() const;

  QLabel* summaryLabel;
  QTableWidget* differenceTable;  // item, printer's value, profile's value; ticks in restore
  QLabel* missingLabel;
  QListWidget* missingList;        // "PAGE:KEY" the printer's menu lacks, "PAGE:KEY = VALUE" it does not list
  QListWidget* resultList;         // restore: one line per item written, after the write
  QPushButton* restoreButton;      // restore only
  QPushButton* closeButton;

 private:
  bool SameModelOrConfirmed();
  void Fill(const std::string& path);
  void UpdateRestoreButton();
  void ShowResults();
  void ShowReportMessage();
  std::string ValueText(const ItemRef& ref, std::int32_t value) const;

  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  Mode m_mode;
  std::optional<SettingsProfile> m_profile;
  Comparison m_comparison;
  std::optional<ApplyReport> m_report;
  bool m_loaded = false;
};

}  // namespace qv::ui
