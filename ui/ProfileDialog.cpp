/*
 * Saves a printer's settings to a profile file, and compares such a file with the printer or
 * restores it from there. Saving needs no dialog: a job reads the printer and its finishing step
 * writes the file. For the other two, ProfileDialog::Load parses the file, settles the model
 * question, compares by a job and lets Fill show the differences. In Restore mode the ticked rows
 * are then written by a second job, whose report replaces the tick boxes as what decides the
 * button's state. Each job hands its result to its finishing step through a shared pointer.
 */
#include "ProfileDialog.h"

#include "FileUtil.h"
#include "GlobalStrings.h"
#include "ItemNames.h"
#include "PlainText.h"
#include "PrinterProfile.h"
#include "UiSupport.h"
#include "SessionJob.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The last name is the number of columns, 3, and sizes the table; a new column goes before it.
enum Column { kItemColumn, kPrinterColumn, kProfileColumn, kColumns };

// The flags leave out editing. Fill adds the tick box to the item column itself, and only in
// Restore mode.
QTableWidgetItem* PlainCell(const std::string& text) {
  auto* cell = new QTableWidgetItem(Q(text));
  cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return cell;
}

}  // namespace

namespace {

// The profile read, written to `path`; every outcome is told.
bool WriteProfile(const PrinterSession& session, IFrontEnd& frontEnd, const PrinterProfile& read,
                  const std::string& path) {
  // The job's own return value says nothing about the read; an empty Profile is how a failed read
  // shows here.
  if (!read.Profile) {
    frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterStatusError);
    return false;
  }
  if (!WriteFileAtomically(path, FormatSettingsProfile(*read.Profile))) {
    frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.ErrorTitle,
                         FormatText(g_GlobalString.ProfileNotWritten, path));
    return false;
  }
  // Notes from the read do not make the save fail; they follow the success message, one to a line.
  std::string text = FormatTextInOrder(g_GlobalString.ProfileSaved, {session.PrinterName(), path});
  for (const std::string& note : read.Notes) text += "\n" + note;
  frontEnd.ShowMessage(MessageKind::Information, g_GlobalString.HintTitle, text);
  return true;
}

}  // namespace

// Finds the route before asking whether it can read back, as the second answer depends on the
// first. The user has already been told the reason when this returns false, so callers just stop.
bool ReadyForProfiles(PrinterSession& session, IFrontEnd& frontEnd) {
  if (auto why = session.FindRoute()) {
    frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, *why);
    return false;
  }
  if (!session.CanRead()) {
    frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle,
                         FormatText(g_GlobalString.ProfileNoReadBack, session.Port()));
    return false;
  }
  return true;
}

// `then` may be empty. When the printer is not ready it is called with false before this function
// returns; otherwise it runs from the job's finishing step, after the user has seen the outcome
// message.
void SaveSettingsProfile(PrinterSession& session, QtFrontEnd& frontEnd, const std::string& path, QWidget* window,
                         std::function<void(bool)> then) {
  if (!ReadyForProfiles(session, frontEnd)) {
    if (then) then(false);
    return;
  }
  // The pages are read by a job, with the waiting window.
  auto read = std::make_shared<PrinterProfile>();
  // Both steps hold `read`, so the result outlives this function. The session and the front end
  // are captured by reference and must last until the finishing step has run.
  RunJob(
      window, frontEnd,
      [&session, read] {
        *read = ReadPrinterProfile(session);
        return true;
      },
      [&session, &frontEnd, read, path, then = std::move(then)](bool) {
        const bool saved = WriteProfile(session, frontEnd, *read, path);
        if (then) then(saved);
      },
      {.waitingWindow = true});
}

// Only builds the widgets; the table stays empty until Load succeeds in reading the printer. The
// mode is fixed here and decides whether the restore button is visible and whether rows get tick
// boxes.
ProfileDialog::ProfileDialog(PrinterSession& session, QtFrontEnd& frontEnd, Mode mode, QWidget* parent)
    : QDialog(parent), m_session(session), m_frontEnd(frontEnd), m_mode(mode) {
  const bool restore = mode == Mode::Restore;
  setObjectName(restore ? "restoreProfileDialog" : "compareProfileDialog");
  setWindowTitle(Q(restore ? g_GlobalString.ProfileRestoreCaption : g_GlobalString.ProfileCompareCaption));
  setWindowIcon(ProgramIcon());

  summaryLabel = new QLabel(this);
  summaryLabel->setObjectName("summaryLabel");
  summaryLabel->setTextFormat(Qt::PlainText);
  summaryLabel->setWordWrap(true);

  differenceTable = new QTableWidget(0, kColumns, this);
  differenceTable->setObjectName("differenceTable");
  differenceTable->setHorizontalHeaderLabels({Q(g_GlobalString.ProfileItem), Q(g_GlobalString.ProfilePrinterValue),
                                              Q(g_GlobalString.ProfileFileValue)});
  differenceTable->verticalHeader()->hide();
  differenceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  differenceTable->setSelectionMode(QAbstractItemView::SingleSelection);
  differenceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  differenceTable->setWordWrap(false);
  differenceTable->horizontalHeader()->setStretchLastSection(true);

  missingLabel = new QLabel(Q(g_GlobalString.ProfileMissing), this);
  missingLabel->setObjectName("missingLabel");
  missingLabel->setTextFormat(Qt::PlainText);
  missingList = new QListWidget(this);
  missingList->setObjectName("missingList");
  resultList = new QListWidget(this);
  resultList->setObjectName("resultList");
  // Stays hidden until ShowResults has the outcomes of a restore to list.
  resultList->hide();

  restoreButton = NewDialogButton(this, "restoreButton");
  restoreButton->setText(Q(g_GlobalString.ProfileRestoreButton));
  restoreButton->setVisible(restore);
  closeButton = NewDialogButton(this, "closeButton");
  closeButton->setText(Q(g_GlobalString.ParametersBtnReturn));
  connect(restoreButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onRestoreClicked(); }); });
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  // Ticking or unticking a row arrives as itemChanged, which keeps the restore button disabled
  // while no row is ticked.
  connect(differenceTable, &QTableWidget::itemChanged, this, [this] { UpdateRestoreButton(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(restoreButton);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summaryLabel);
  layout->addWidget(differenceTable, 3);
  layout->addWidget(missingLabel);
  layout->addWidget(missingList, 1);
  layout->addWidget(resultList, 2);
  layout->addLayout(buttons);
  resize(620, 420);
}

ProfileDialog::~ProfileDialog() = default;

// Checks go from the file to the model to the printer, so an unusable file is reported before any
// question is asked, and a refused question ends the load before the route is looked for. `then`
// gets false from each early exit, and m_loaded from the finishing step.
void ProfileDialog::Load(const std::string& path, std::function<void(bool)> then) {
  // Refers to `then` itself, which is moved into the job below, so `done` is for the exits before
  // RunJob only.
  const auto done = [&then](bool loaded) {
    if (then) then(loaded);
  };
  m_loaded = false;
  const std::optional<std::string> bytes = ReadWholeFile(path);
  ProfileParse parse;
  if (!bytes) parse.Error = "the file cannot be read";
  else parse = ParseSettingsProfile(*bytes);
  if (!parse.Profile) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.ErrorTitle,
                           FormatTextInOrder(g_GlobalString.ProfileUnusable, {path, parse.Error}));
    return done(false);
  }
  m_profile = std::move(parse.Profile);
  if (!SameModelOrConfirmed()) return done(false);
  if (!ReadyForProfiles(m_session, m_frontEnd)) return done(false);
  // The printer is read by a job, with the waiting window.
  auto comparison = std::make_shared<Comparison>();
  // The job works on its own copy of the profile and its own Comparison, and touches no member of
  // the dialog. The members and widgets are changed in the finishing step.
  RunJob(
      this, m_frontEnd,
      [&session = m_session, comparison, profile = *m_profile] {
        *comparison = CompareWithPrinter(session, profile);
        return true;
      },
      [this, comparison, path, then = std::move(then)](bool) {
        m_comparison = std::move(*comparison);
        // A comparison that could not read the printer is not shown: the table keeps what it had
        // and m_loaded stays false.
        if (!m_comparison.Read) {
          m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterStatusError);
        } else {
          Fill(path);
          m_loaded = true;
        }
        if (then) then(m_loaded);
      },
      {.waitingWindow = true});
}

// A matching model passes without a question. Otherwise Compare asks once and Restore twice, and a
// single refusal stops the load.
bool ProfileDialog::SameModelOrConfirmed() {
  const std::string printerModel = MenuModelName(m_session);
  if (SameModel(printerModel, *m_profile)) return true;
  const std::string& caption = g_GlobalString.HintTitle;
  if (!m_frontEnd.Ask(caption, FormatTextInOrder(g_GlobalString.ProfileOtherModel, {m_profile->Model, printerModel}),
                      g_GlobalString.ProfileUseAnyway))
    return false;
  // Writing another model's settings asks a second time.
  return m_mode == Mode::Compare ||
         m_frontEnd.Ask(caption,
                        FormatTextInOrder(g_GlobalString.ProfileOtherModelAgain, {m_profile->Model, printerModel}),
                        g_GlobalString.ProfileRestoreButton);
}

// A value the menu has no title for is shown as its number, so 7 becomes "[7]"; kNoValue becomes
// "-", which keeps a missing value apart from an untitled one.
std::string ProfileDialog::ValueText(const ItemRef& ref, std::int32_t value) const {
  if (value == kNoValue) return "-";
  const std::string title = ValueTitle(m_session.Model(), ref, value);
  return title.empty() ? "[" + std::to_string(value) + "]" : title;
}

// Row n of the table must stay Differences[n], because TickedChanges uses the row as the index.
// Sorting the table or leaving out a difference would restore the wrong items.
void ProfileDialog::Fill(const std::string& path) {
  const MenuModel& model = m_session.Model();
  const auto& differences = m_comparison.Differences;
  // The file's name; its whole path in the tool tip.
  const std::string name = S(QFileInfo(Q(path)).fileName());
  summaryLabel->setText(differences.empty()
                            ? Q(FormatText(g_GlobalString.ProfileMatches, name))
                            : Q(FormatTextInOrder(differences.size() == 1 ? g_GlobalString.ProfileDiffersOne
                                                                          : g_GlobalString.ProfileDiffers,
                                                  {std::to_string(differences.size()), name})));
  summaryLabel->setToolTip(PlainToolTip(Q(path)));
  {
    // Setting cells emits itemChanged, which would recount the ticks for each cell of a
    // half-filled table. The button is brought up to date once, at the end.
    const QSignalBlocker block(differenceTable);
    differenceTable->setRowCount(static_cast<int>(differences.size()));
    for (int row = 0; row < static_cast<int>(differences.size()); ++row) {
      const Difference& d = differences[row];
      QTableWidgetItem* item = PlainCell(CleanTitle(ItemOf(model, d.Change.Ref).Title));
      item->setToolTip(Q(RefName(model, d.Change.Ref)));
      // Every difference starts ticked, so restoring everything is the default. In Compare mode no
      // check state is set, and the rows count as unticked.
      if (m_mode == Mode::Restore) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
      }
      differenceTable->setItem(row, kItemColumn, item);
      differenceTable->setItem(row, kPrinterColumn, PlainCell(ValueText(d.Change.Ref, d.Printer)));
      differenceTable->setItem(row, kProfileColumn, PlainCell(ValueText(d.Change.Ref, d.Change.Value)));
    }
  }
  differenceTable->resizeColumnsToContents();
  differenceTable->setEnabled(!differences.empty());
  // Names in Missing and those in Refused share one list under one heading. The list is cleared
  // first, so that a second Load does not add to the names of the first.
  missingList->clear();
  for (const std::string& name : m_comparison.Fit.Missing) missingList->addItem(Q(name));
  for (const std::string& name : m_comparison.Fit.Refused) missingList->addItem(Q(name));
  const bool misfits = missingList->count() > 0;
  missingLabel->setVisible(misfits);
  missingList->setVisible(misfits);
  UpdateRestoreButton();
}

// Returns the changes in table order: with rows 0 to 2 and row 1 unticked, the changes of rows 0
// and 2. A row without an item is passed over.
std::vector<ValueChange> ProfileDialog::TickedChanges() const {
  std::vector<ValueChange> ticked;
  for (int row = 0; row < differenceTable->rowCount(); ++row) {
    const QTableWidgetItem* item = differenceTable->item(row, kItemColumn);
    if (item && item->checkState() == Qt::Checked) ticked.push_back(m_comparison.Differences[row].Change);
  }
  return ticked;
}

// Once m_report is set the button stays disabled, so a dialog restores at most once; a further
// restore needs a new dialog.
void ProfileDialog::UpdateRestoreButton() {
  restoreButton->setEnabled(m_mode == Mode::Restore && !m_report && !TickedChanges().empty());
}

// The ticks are copied before the question, and that same copy is counted, confirmed and written.
// What the user agreed to is therefore what the job sends, whatever happens to the table
// afterwards.
void ProfileDialog::onRestoreClicked() {
  const std::vector<ValueChange> ticked = TickedChanges();
  if (ticked.empty() || m_report) return;
  const std::string& ask = ticked.size() == 1 ? g_GlobalString.ProfileRestoreAskOne : g_GlobalString.ProfileRestoreAsk;
  if (!m_frontEnd.Ask(g_GlobalString.ProfileRestoreCaption, FormatText(ask, static_cast<long long>(ticked.size())),
                      g_GlobalString.ProfileRestoreButton))
    return;
  // Both are disabled before the job starts, so that a second click cannot start another write and
  // the ticks shown stay those being written.
  restoreButton->setEnabled(false);
  differenceTable->setEnabled(false);
  // Written by a job, with the waiting window; the results follow.
  auto report = std::make_shared<std::optional<ApplyReport>>();
  RunJob(
      this, m_frontEnd,
      [&session = m_session, report, ticked] {
        *report = ApplyChanges(session, ticked, false);
        return true;
      },
      [this, report](bool) {
        if (!*report) {
          UpdateRestoreButton();
          return;
        }
        // The report is stored first because ShowResults and ShowReportMessage both dereference
        // m_report, and UpdateRestoreButton needs it to keep the button disabled. The message
        // comes last, when the list behind it is already filled.
        m_report = std::move(*report);
        ShowResults();
        UpdateRestoreButton();
        ShowReportMessage();
      },
      {.waitingWindow = true});
}

// Needs m_report to be set. Each outcome becomes one line of title, value from the profile and
// status; for a mismatch the status also names the value read back, so both can be compared.
void ProfileDialog::ShowResults() {
  const MenuModel& model = m_session.Model();
  resultList->clear();
  for (const ChangeOutcome& o : m_report->Outcomes) {
    std::string status;
    switch (o.Status) {
      case ChangeStatus::Confirmed: status = g_GlobalString.ProfileConfirmed; break;
      case ChangeStatus::Mismatch:
        status = FormatText(g_GlobalString.ProfileMismatch, ValueText(o.Change.Ref, o.ReadBack));
        break;
      case ChangeStatus::Skipped: status = g_GlobalString.ProfileAlreadyHeld; break;
      case ChangeStatus::Failed: status = g_GlobalString.ProfileWriteFailed; break;
      case ChangeStatus::NotReadBack: status = g_GlobalString.ProfileUnanswered; break;
      default: status = g_GlobalString.ProfileNotSent; break;
    }
    const std::string line = CleanTitle(ItemOf(model, o.Change.Ref).Title) + ": " +
                             ValueText(o.Change.Ref, o.Change.Value) + " \u2014 " + status;
    auto* entry = new QListWidgetItem(Q(line), resultList);
    // The status is also stored as a key, so that an entry can be told by its outcome without
    // reading the displayed text.
    entry->setData(Qt::UserRole, QString::fromLatin1(StatusKey(o.Status)));
  }
  resultList->show();
}

// A failure takes precedence over an unconfirmed write when both are set. For an unconfirmed one
// the last note is shown, and Error only when there are no notes.
void ProfileDialog::ShowReportMessage() {
  const ApplyReport& r = *m_report;
  if (r.Failed) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, r.Error);
  } else if (r.Unconfirmed) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, r.Notes.empty() ? r.Error : r.Notes.back());
  } else {
    m_frontEnd.ShowMessage(MessageKind::Information, g_GlobalString.HintTitle, g_GlobalString.ProfileRestored);
  }
}

}  // namespace qv::ui
