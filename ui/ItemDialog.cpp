/*
 * Lets the user choose a value for one menu item, sends it to the printer and follows up by
 * closing or by opening a sub group dialog. Each program-made showing runs PrepareOnShow, which
 * fills a list or radio buttons and then reads the printer's value by a job whose result goes to
 * ShowValue. User choices land in m_chosenValue, which onSetClicked turns into a WriteRequest for
 * one of three routes. m_chosenValue holds a selection mask for three-byte items and an entry
 * index for the others, so code touching it must look at nParameterByte first.
 */
#include "ItemDialog.h"

#include "HexText.h"
#include "ItemNames.h"
#include "LocalPortWrite.h"
#include "PrinterNow.h"
#include "GroupDialog.h"
#include "CardDialog.h"
#include "SessionJob.h"
#include "PlainText.h"
#include "UiSupport.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

constexpr int kDesignWidth = 358;
constexpr int kBottomHeight = 36;
constexpr int kMaxWidth = 720;
// A three-byte item's entry k stands for bit 23 - k of its selection mask.
constexpr int kMaskEntries = 24;

// Entry 0 gives 0x800000 and entry 23 gives 1. The entry must lie in 0 to 23, since a negative
// shift is undefined; callers check against kMaskEntries.
std::int32_t MaskBit(int entry) { return static_cast<std::int32_t>(1u << (23 - entry)); }

}  // namespace

ItemDialog::ItemDialog(PrinterSession& session, QtFrontEnd& frontEnd, RunState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session),
      m_frontEnd(frontEnd),
      m_state(state) {
  setObjectName("frmSetItem");
  setWindowIcon(ProgramIcon());

  choicesPanel = new QWidget(this);
  choicesPanel->setObjectName("choicesPanel");
  radioPanel = new QWidget(choicesPanel);
  radioPanel->setObjectName("radioPanel");
  choiceGroup = new QGroupBox(radioPanel);
  choiceGroup->setObjectName("choiceGroup");
  // This layout and the one for noteGroup must exist before the first showing: FillRadioButtons
  // adds its buttons to this one, and FitToChoices reads the margins of the other.
  new QVBoxLayout(choiceGroup);
  choiceButtons = new QButtonGroup(this);
  choiceButtons->setObjectName("choiceButtons");
  listPanel = new QWidget(choicesPanel);
  listPanel->setObjectName("listPanel");
  valueListLabel = new QLabel(listPanel);
  valueListLabel->setObjectName("valueListLabel");
  valueListLabel->setTextFormat(Qt::PlainText);
  valueList = new QListWidget(listPanel);
  valueList->setObjectName("valueList");
  valueListLabel->setBuddy(valueList);
  notePanel = new QWidget(choicesPanel);
  notePanel->setObjectName("notePanel");
  NewNoteFrame(notePanel, noteGroup, noteLabel);
  (new QVBoxLayout(noteGroup))->addWidget(noteLabel);

  buttonPanel = new QWidget(this);
  buttonPanel->setObjectName("buttonPanel");
  setButton = NewDialogButton(buttonPanel, "setButton");
  // Set stays off until there is something to send: the choice handlers and onDefaultClicked turn
  // it on, while FillOptions and ShowValue do so only for items with a sub group.
  setButton->setEnabled(false);
  cancelButton = NewDialogButton(buttonPanel, "cancelButton");
  defaultButton = NewDialogButton(buttonPanel, "defaultButton");

  connect(setButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onSetClicked(); }); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onCancelClicked(); }); });
  connect(defaultButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onDefaultClicked(); }); });
  // This signal also comes when code changes the selection, so every place here that fills or
  // selects in the list blocks the list's signals first.
  connect(valueList, &QListWidget::itemSelectionChanged, this, [this] { Guarded(m_frontEnd, [&] { onValueListClicked(); }); });
  // A click counts even on the button already chosen (that value can be
  // sent again); a choice made with the arrow keys counts too.
  connect(choiceButtons, &QButtonGroup::idClicked, this, [this](int id) { Guarded(m_frontEnd, [&] { onChoiceClicked(id); }); });
  // Checking one button unchecks another, and both toggles are reported, so only the checked one
  // counts. A mouse click on a new button reaches onChoiceClicked by both signals, with the same
  // id and the same result.
  connect(choiceButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) Guarded(m_frontEnd, [&] { onChoiceClicked(id); });
  });

  SetUp();
}

// Defined here, where GroupDialog and CardDialog are complete types, as destroying the owned
// dialogs requires.
ItemDialog::~ItemDialog() = default;

// Made at first use and kept for later ones, so it still holds the page of the previous use:
// SetParameters has to run before each exec, as OpenSubGroup does. It gets no parent widget, so
// this dialog alone owns it.
GroupDialog& ItemDialog::SubGroupDialog() {
  if (!m_groupDialog) m_groupDialog = std::make_unique<GroupDialog>(m_session, m_frontEnd);
  return *m_groupDialog;
}

CardDialog& ItemDialog::CardSettingsDialog() {
  if (!m_cardDialog) m_cardDialog = std::make_unique<CardDialog>(m_session, m_frontEnd);
  return *m_cardDialog;
}

void ItemDialog::SetUp() {
  setWindowTitle(Q(g_GlobalString.ParametersCaption));
  choiceGroup->setTitle(Q(g_GlobalString.ParametersTitle));
  valueListLabel->setText(Q(g_GlobalString.ParametersTitle));
  noteGroup->setTitle(Q(g_GlobalString.ParametersNoteTitle));
  setButton->setText(Q(g_GlobalString.ParametersBtnSet));
  cancelButton->setText(Q(g_GlobalString.ParametersBtnCancel));
  defaultButton->setText(Q(g_GlobalString.ParametersBtnDefault));
  // Only a starting size; FitToChoices fixes the real one at each showing.
  resize(kDesignWidth, 235);
}

MenuItem ItemDialog::CurrentItem() const {
  MenuItem item;
  m_session.Model().GetItem(m_state.page, m_state.currentItem, item);
  return item;
}

// --- showing ----------------------------------------------------------------------

void ItemDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show event comes from the window system, for example when a minimised window is
  // restored. Refilling then would throw away the user's choice and read the printer again.
  if (!event->spontaneous()) Guarded(m_frontEnd, [&] { PrepareOnShow(); });
}

// The controls must be filled before the read starts, because ShowValue selects among them when
// the value arrives. Clearing m_printerWasSet makes FinishOnClose judge this showing alone.
void ItemDialog::PrepareOnShow() {
  m_printerWasSet = false;
  FillOptions();
  ReadPrinterValue();
}

void ItemDialog::FillOptions() {
  const MenuItem item = CurrentItem();
  // An item with a sub group can be set without a new choice: once the printer's value is shown,
  // pressing Set sends it again and leads on to the sub group. Other items wait for the user to
  // choose.
  setButton->setEnabled(item.iSubGroup >= 1);
  setWindowTitle(Isolated(Q(item.Title)));
  ClearChoices();
  const ChoiceSize size = item.Rule->RuleTitle.size() > 3 ? FillList(item) : FillRadioButtons(item);
  {
    // Without the blocker, clearing the selection would run onValueListClicked and turn Set on
    // before anything was chosen.
    const QSignalBlocker block(valueList);
    valueList->clearSelection();
  }
  m_chosenValue = kNothingChosen;
  FitToChoices(size, Q(item.Note));
}

void ItemDialog::ClearChoices() {
  const QSignalBlocker listBlock(valueList);
  const QSignalBlocker radioBlock(choiceButtons);
  valueList->clear();
  // buttons() returns a list of its own, so taking buttons out of the group does not disturb the
  // loop. Old buttons have to go, as FillRadioButtons gives out the ids from 0 again.
  for (QAbstractButton* b : choiceButtons->buttons()) {
    choiceButtons->removeButton(b);
    delete b;
  }
}

ItemDialog::ChoiceSize ItemDialog::FillList(const MenuItem& item) {
  const std::vector<std::string>& titles = item.Rule->RuleTitle;
  // 1 stands for the list and 0 for the radio buttons; ShowValue and ChosenEntry pick the controls
  // to use by it.
  m_showMode = 1;
  radioPanel->hide();
  listPanel->show();
  const QSignalBlocker block(valueList);
  for (std::size_t k = 0; k < titles.size(); ++k) {
    auto* entry = new QListWidgetItem(valueList);
    SetPlainEntry(entry, Q(titles[k]));
    // A three-byte item's mask has room for 24 entries; the others cannot
    // be sent and so cannot be chosen.
    if (item.nParameterByte == 3 && k >= kMaskEntries) entry->setFlags(Qt::NoItemFlags);
  }
  ChoiceSize size;
  if (item.nParameterByte == 3) {
    valueList->setSelectionMode(QAbstractItemView::MultiSelection);
    valueList->setToolTip(Q(g_GlobalString.CanSelectMultiItem));
    size.height = 320;
  } else {
    valueList->setSelectionMode(QAbstractItemView::SingleSelection);
    valueList->setToolTip(Q(g_GlobalString.CanSelectAnItem));
    size.height = titles.size() <= 10 ? 260 : 330;
  }
  valueList->setAccessibleDescription(valueList->toolTip());
  size.minTypeHeight = 100;
  // ArrangeControls gives the list the window's width less 16, so 24 of these 40 pixels remain as
  // spare room beside the entries. FitToChoices limits the sum to MaxWidth.
  size.wanted = valueList->sizeHintForColumn(0) + 2 * valueList->frameWidth() + 40;
  return size;
}

ItemDialog::ChoiceSize ItemDialog::FillRadioButtons(const MenuItem& item) {
  const std::vector<std::string>& titles = item.Rule->RuleTitle;
  m_showMode = 0;
  listPanel->hide();
  radioPanel->show();
  const QSignalBlocker block(choiceButtons);
  // A title the widest dialog has no room for is cut: the room is the
  // dialog's less the frame around the choices and the button's own marker.
  const QMargins frame = choiceGroup->contentsMargins() + choiceGroup->layout()->contentsMargins();
  const int room = MaxWidth() - 32 - frame.left() - frame.right();
  int widest = 0;
  for (std::size_t k = 0; k < titles.size(); ++k) {
    // The one-letter text is a measuring aid: the size hint less the letter's width is what the
    // marker and its spacing take. ShowPlain then puts the real title in its place.
    auto* button = new QRadioButton(QStringLiteral("x"), choiceGroup);
    button->setObjectName(QString("choiceButton%1").arg(k));
    const int marker = button->sizeHint().width() - button->fontMetrics().horizontalAdvance(QStringLiteral("x"));
    ShowPlain(button, Q(titles[k]), room - marker);
    widest = std::max(widest, button->sizeHint().width());
    choiceGroup->layout()->addWidget(button);
    // The id is the entry's index in RuleTitle, so checkedId() and button(id) can be used directly
    // as entry numbers.
    choiceButtons->addButton(button, static_cast<int>(k));
  }
  // Keyboard order: the choices first, then the buttons.
  const QList<QAbstractButton*> buttons = choiceButtons->buttons();
  for (qsizetype k = 1; k < buttons.size(); ++k) setTabOrder(buttons[k - 1], buttons[k]);
  if (!buttons.isEmpty()) setTabOrder(buttons.back(), setButton);
  ChoiceSize size;
  // Three titles ask for 21 * 3 + 200 = 263 pixels, which include the bottom bar and a note of 70.
  // If a larger font needs more, minTypeHeight makes FitToChoices add it.
  size.height = 21 * static_cast<int>(titles.size()) + 200;
  size.minTypeHeight = std::max(78, choiceGroup->sizeHint().height() + 16);
  size.wanted = std::max(choiceGroup->sizeHint().width(), widest + frame.left() + frame.right()) + 32;
  return size;
}

// A limit of 600 from the screen gives 600, one of 2000 gives 720, and one of 300 still gives the
// design width of 358. The result is never below kDesignWidth, which the clamp in FitToChoices
// relies on.
int ItemDialog::MaxWidth() const { return std::max(kDesignWidth, std::min(kMaxWidth, MaxWindowWidth(this))); }

void ItemDialog::FitToChoices(ChoiceSize size, const QString& note) {
  // The desktop's font may need more room than the design gave: the window
  // grows where a text would be cut, never shrinks below the rules, and
  // never past the screen: a note too long for it is cut.
  const int width = std::clamp(size.wanted, kDesignWidth, MaxWidth());
  const int maxHeight = MaxWindowHeight(this);
  // The note may use what the screen leaves, but must spare the bottom bar and the choices. With
  // maxHeight 700, size.height 260 and minTypeHeight 100, the bounds are 510 and 564, so it gets
  // at most 510. It is always allowed its design height of 70.
  const int maxNote = std::max(70, std::min(maxHeight - size.height + 70, maxHeight - kBottomHeight - size.minTypeHeight));
  const QMargins frame = noteGroup->contentsMargins() + noteGroup->layout()->contentsMargins();
  const int noteWidth = width - 16 - frame.left() - frame.right();
  ShowPlainFitting(noteLabel, QString(), note, [&] {
    return noteGroup->heightForWidth(width - 16) + 8 <= maxNote &&
           !HasOverlongWord(noteLabel->font(), noteLabel->text(), noteWidth);
  });
  const int infoHeight = noteGroup->heightForWidth(width - 16) + 8;
  m_noteHeight = std::max(70, infoHeight);
  // size.height already contains a note of 70, so only the excess is added. A height of 260 with a
  // note of 110 gives 300, leaving 300 - 36 - 110 = 154 for the choices; if minTypeHeight were
  // 180, the window would grow by the 26 lacking.
  int height = size.height + m_noteHeight - 70;
  const int typeHeight = height - kBottomHeight - m_noteHeight;
  if (typeHeight < size.minTypeHeight) height += size.minTypeHeight - typeHeight;
  setFixedSize(width, height);
  // Called directly because setFixedSize brings no resize event when the size stays the same,
  // although m_noteHeight may have changed.
  ArrangeControls();
}

void ItemDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

// Places everything from the window's size and m_noteHeight alone, so it can run at any time after
// construction. Both choice panels get the same area, since only one of them is shown at a time.
void ItemDialog::ArrangeControls() {
  const int w = width();
  const int h = height();
  buttonPanel->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  choicesPanel->setGeometry(0, 0, w, h - kBottomHeight);
  // A resize can come while the window is still too small for the note; the limit keeps the note
  // panel from starting above the window.
  const int infoHeight = std::min(m_noteHeight, choicesPanel->height());
  notePanel->setGeometry(0, choicesPanel->height() - infoHeight, w, infoHeight);
  // The 16 pixels taken off the width are the same that FitToChoices takes off when it measures
  // the note; change both together, or the text wraps differently from what was measured.
  noteGroup->setGeometry(8, 0, w - 16, infoHeight - 4);
  const int typeHeight = choicesPanel->height() - infoHeight;
  radioPanel->setGeometry(0, 0, w, typeHeight);
  listPanel->setGeometry(0, 0, w, typeHeight);
  choiceGroup->setGeometry(8, 6, w - 16, std::max(0, typeHeight - 10));
  const int labelHeight = valueListLabel->sizeHint().height();
  valueListLabel->setGeometry(10, 6, w - 20, labelHeight);
  valueList->setGeometry(8, 6 + labelHeight + 4, w - 16, std::max(0, typeHeight - labelHeight - 14));

  const int bh = std::max(25, setButton->sizeHint().height());
  const int top = (kBottomHeight - bh) / 2;
  const auto widthOf = [](QPushButton* b) { return std::max(75, b->sizeHint().width()); };
  defaultButton->setGeometry(8, top, widthOf(defaultButton), bh);
  cancelButton->setGeometry(w - 8 - widthOf(cancelButton), top, widthOf(cancelButton), bh);
  setButton->setGeometry(cancelButton->x() - 8 - widthOf(setButton), top, widthOf(setButton), bh);
  // Keyboard order: the choices, then Set, Cancel, Default.
  setTabOrder(valueList, setButton);
  setTabOrder(setButton, cancelButton);
  setTabOrder(cancelButton, defaultButton);
}

// --- reading and showing a value -----------------------------------------------------

void ItemDialog::ReadPrinterValue() {
  // The tests go from the general to the particular, and the first that fails ends the read. An
  // unknown queue and a route that cannot read back end it silently, the other two with a message;
  // the choices stay usable either way.
  const PrinterNow now = FindPrinterNow(m_session);
  // A queue the spooler does not know has no port to read.
  if (!now.known) return;
  if (!now.online) {
    m_frontEnd.ShowMessage(MessageKind::Warning, m_session.PrinterName(), g_GlobalString.PrinterNotFound);
    return;
  }
  if (!now.found) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.ErrorTitle,
                           FormatText(g_GlobalString.PrinterNotFoundOnPort, now.port));
    return;
  }
  // A route that cannot read back is not read.
  if (!now.canRead) return;
  // Read by a job, with the waiting window, which stays up a moment after a
  // value came.
  auto value = std::make_shared<std::optional<std::int32_t>>();
  // Page and index are copied before the job starts, so it reads the item shown now whatever
  // m_state holds later. The shared value carries the result from the work to the closing step.
  const std::uint8_t page = m_state.page;
  const std::int32_t index = m_state.currentItem;
  RunJob(
      this, m_frontEnd,
      [&session = m_session, value, page, index] {
        *value = session.ReadItem(page, index);
        return value->has_value();
      },
      [this, value](bool) {
        if (*value) {
          m_printerValue = **value;
          ShowValue(m_printerValue);
          return;
        }
        // A menu with AffirmReadDisable set lets a failed read pass without a message; nothing is
        // then selected.
        if (!m_session.Model().GlobalInfos().AffirmReadDisable)
          m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.ErrorTitle, g_GlobalString.PrinterStatusError);
      },
      {.waitingWindow = true, .lingerOnSuccess = true});
}

// Selects the entries for a value with signals blocked, so the choice handlers do not run and the
// user's choice is not mistaken for made. The controls come from RuleTitle but count from
// RuleValue, so an item must not have more values than titles.
void ItemDialog::ShowValue(std::int32_t value) {
  const MenuItem item = CurrentItem();
  const QSignalBlocker listBlock(valueList);
  const QSignalBlocker radioBlock(choiceButtons);
  m_chosenValue = kNothingChosen;
  valueList->clearSelection();
  // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
  // while all are cleared.
  choiceButtons->setExclusive(false);
  for (QAbstractButton* b : choiceButtons->buttons()) b->setChecked(false);
  choiceButtons->setExclusive(true);

  const int count = static_cast<int>(item.Rule->RuleValue.size());
  if (item.nParameterByte == 3) {
    // The whole mask is kept, also bits without an entry; they are sent along unless the user
    // changes the selection, which builds the mask anew.
    m_chosenValue = value;
    int first = -1;
    // Runs from the highest bit, hence from entry 0 upwards: 0xA00000 has bits 23 and 21 and
    // selects entries 0 and 2. Radio buttons can show only one entry, so they show the first.
    for (int n = 23; n >= 0; --n) {
      if (!(value & (1 << n))) continue;
      const int entry = 23 - n;
      if (entry >= count) continue;
      if (first < 0) first = entry;
      if (m_showMode == 1) valueList->item(entry)->setSelected(true);
    }
    if (m_showMode == 0 && first >= 0) choiceButtons->button(first)->setChecked(true);
  } else {
    // The index is stored, not the value, and the last match wins: with the values 1, 2, 1 a value
    // of 1 gives index 2. Without a match nothing is selected.
    for (int k = 0; k < count; ++k)
      if (item.Rule->RuleValue[k] == value) m_chosenValue = k;
    if (m_chosenValue >= 0) {
      if (m_showMode == 0) {
        choiceButtons->button(m_chosenValue)->setChecked(true);
      } else {
        valueList->setCurrentRow(m_chosenValue);
        valueList->item(m_chosenValue)->setSelected(true);
        valueList->scrollToItem(valueList->item(m_chosenValue), QAbstractItemView::PositionAtCenter);
      }
    }
  }
  // A value merely shown is no choice by the user, so this switches Set off for items without a
  // sub group. Callers that want it on must do so afterwards.
  setButton->setEnabled(item.iSubGroup >= 1);
}

// --- choosing ---------------------------------------------------------------------------

void ItemDialog::onValueListClicked() {
  setButton->setEnabled(true);
  const MenuItem item = CurrentItem();
  if (item.nParameterByte == 3) {
    // Entries 0 and 3 selected give 0x800000 | 0x100000 = 0x900000. With none selected the mask is
    // 0, which onSetClicked accepts as a value to send.
    std::int32_t mask = 0;
    for (int k = 0; k < valueList->count() && k < kMaskEntries; ++k)
      if (valueList->item(k)->isSelected()) mask |= MaskBit(k);
    m_chosenValue = mask;
    return;
  }
  const int row = SelectedRow(valueList);
  m_chosenValue = row < 0 ? kNothingChosen : row;
}

void ItemDialog::onChoiceClicked(int index) {
  setButton->setEnabled(true);
  // For a three-byte item the value is a selection mask: the button stands
  // for its entry's bit.
  const MenuItem item = CurrentItem();
  m_chosenValue = (item.nParameterByte == 3 && index < kMaskEntries) ? MaskBit(index) : index;
}

void ItemDialog::onDefaultClicked() {
  m_chosenValue = kNothingChosen;
  // Only shows the default; it is sent when Set is pressed. Set is enabled after this call because
  // ShowValue may have switched it off.
  ShowValue(CurrentItem().ValueDefault);
  setButton->setEnabled(true);
}

// Gives -1 if no radio button is checked. With multiple selection it is the current row, which
// need not be a selected one: it serves to name and pick the sub group dialog, while the value
// sent comes from the mask.
int ItemDialog::ChosenEntry() const {
  if (m_showMode == 0) return choiceButtons->checkedId();
  if (valueList->selectionMode() == QAbstractItemView::MultiSelection) return valueList->currentRow();
  return SelectedRow(valueList);
}

// --- setting ---------------------------------------------------------------------------

void ItemDialog::SetChoiceEnabled(bool enabled) {
  // Set is left out on purpose of these calls: after a write it stays off until ShowValue or a new
  // choice turns it on.
  choicesPanel->setEnabled(enabled);
  cancelButton->setEnabled(enabled);
  defaultButton->setEnabled(enabled);
}

void ItemDialog::onSetClicked() {
  const MenuItem item = CurrentItem();
  const int entry = ChosenEntry();
  const auto& values = item.Rule->RuleValue;
  const bool entryChosen = entry >= 0 && entry < static_cast<int>(values.size());
  // A three-byte item needs only its mask; the others need an entry that has a value in RuleValue,
  // as values[entry] is read below. With the values 5 and 9, entry 1 sends 9.
  if (m_chosenValue < 0 || (item.nParameterByte != 3 && !entryChosen)) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.HaveToSelectAnItem);
    return;
  }
  WriteRequest request;
  request.Changes = {{ItemRef{m_state.page, m_state.currentItem}, item.nParameterByte == 3 ? m_chosenValue : values[entry]}};
  request.SkipHeld = false;  // a value may be sent again
  request.ReadBackItems = true;

  // Comes before the printer is looked up, because this page writes to the port in
  // m_state.portFile and does not depend on the printer's state.
  if (m_state.page == kPageBase) {
    WriteToChosenPort(request);
    return;
  }
  const PrinterNow now = FindPrinterNow(m_session);
  if (!now.online) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterNotFound);
    return;
  }
  if (!now.canRead) {
    WriteWithoutReadBack(request, now.found);
    return;
  }
  // A route that reads back: nothing else can be started until it has ended.
  SetChoiceEnabled(false);
  setButton->setEnabled(false);
  // Stays empty until WriteChanges has returned, so the closing step tests it before use.
  auto report = std::make_shared<std::optional<ApplyReport>>();
  RunJob(
      this, m_frontEnd, [&session = m_session, request, report] {
        *report = WriteChanges(session, request);
        return true;
      },
      [this, report, item, entry](bool) {
        // The destructor turns the controls on again on every way out, also when an exception
        // leaves Confirmed or FinishSet. Until then they stay off, even while a sub group dialog
        // is open.
        struct ReEnable {
          ItemDialog* form;
          ~ReEnable() { form->SetChoiceEnabled(true); }
        } reEnable{this};
        if (*report && Confirmed(**report)) FinishSet(item, entry);
      },
      {.waitingWindow = false});
}

void ItemDialog::WriteToChosenPort(WriteRequest request) {
  // The port service is captured by reference and must outlive the job; the port file and the port
  // list are captured by value.
  request.SendElsewhere = [&ports = m_session.Services().ports, portFile = m_state.portFile,
                           localPorts = m_localPorts](const Bytes& bytes) {
    return SendToLocalPort(ports, bytes.data(), bytes.size(), portFile, localPorts);
  };
  // Sent to a port of the user's choice, which cannot be read back.
  RunWrite(std::move(request), MessageKind::Information, g_GlobalString.SetPrinterSuccess, g_GlobalString.SetPrinterFail);
}

void ItemDialog::WriteWithoutReadBack(WriteRequest request, bool routeFound) {
  // A queue whose printer is not where its port says still takes a RAW job.
  if (!routeFound) request.SendElsewhere = [&session = m_session](const Bytes& bytes) { return session.SendRaw(bytes); };
  // Sent, but nobody can say it was taken: a warning.
  RunWrite(std::move(request), MessageKind::Warning, g_GlobalString.SetPrinterCantAffirm,
           g_GlobalString.SetPrinterFailRetry);
}

// Shared end of the two routes without read-back. It neither calls FinishSet nor sets
// m_printerWasSet, so the dialog stays open, no sub group follows and no report is written on
// closing.
void ItemDialog::RunWrite(WriteRequest request, MessageKind sentKind, const std::string& sent,
                          const std::string& failed) {
  // Starts as Failed, so work that ends before storing a result is told as a failure.
  auto result = std::make_shared<WriteResult>(WriteResult::Failed);
  RunJob(
      this, m_frontEnd,
      [&session = m_session, request = std::move(request), result] {
        *result = ResultOf(WriteChanges(session, request));
        return true;
      },
      [this, result, sentKind, sent, failed](bool) {
        if (*result == WriteResult::SentUnconfirmed)
          m_frontEnd.ShowMessage(sentKind, g_GlobalString.HintTitle, sent);
        else
          m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, failed);
      },
      {.waitingWindow = false});
}

// Tells the user about an unsuccessful write and returns true only if onSetClicked may go on to
// FinishSet.
bool ItemDialog::Confirmed(const ApplyReport& report) {
  const std::string& hint = g_GlobalString.HintTitle;
  const WriteResult result = ResultOf(report);
  if (result == WriteResult::Failed || result == WriteResult::NothingSent) {
    m_frontEnd.ShowMessage(MessageKind::Error, hint, g_GlobalString.SetPrinterFail);
    return false;
  }
  // Set before the read-back is judged: the command has gone out, so a timeout or a mismatch still
  // counts for the report on closing.
  m_printerWasSet = true;
  const bool read = result != WriteResult::NotReadBack;
  if (!read && !m_session.Model().GlobalInfos().AffirmReadDisable) {
    m_frontEnd.ShowMessage(MessageKind::Error, hint, g_GlobalString.SetPrinterTimeout);
    return false;
  }
  // After a read-back that went unanswered (which the menu lets pass), the
  // value read before.
  if (read) m_printerValue = report.Outcomes.front().ReadBack;
  // Shows what the printer reported, not what was sent, so after a mismatch the user sees the
  // value the printer holds.
  ShowValue(m_printerValue);
  cancelButton->setText(Q(g_GlobalString.ParametersBtnReturn));
  // A printer that reports another value than the one sent did not take it.
  if (result == WriteResult::Mismatch) {
    m_frontEnd.ShowMessage(MessageKind::Error, hint, g_GlobalString.SetPrinterFail);
    return false;
  }
  return true;
}

void ItemDialog::FinishSet(const MenuItem& item, int entry) {
  if (item.iSubGroup < 1) {
    // The guard in onSetClicked acts only after this method returns, so the controls are turned on
    // here before the message and close().
    SetChoiceEnabled(true);
    m_frontEnd.ShowMessage(MessageKind::Information, g_GlobalString.HintTitle, g_GlobalString.SetPrinterSuccess);
    close();
    return;
  }
  OpenSubGroup(item, entry);
}

void ItemDialog::OpenSubGroup(const MenuItem& item, int entry) {
  const auto& titles = item.Rule->RuleTitle;
  // The sub group is named after the entry chosen; without a valid entry, such as -1 from a list
  // with no current row, the item's own title serves.
  const std::string title = entry >= 0 && entry < static_cast<int>(titles.size()) ? titles[entry] : item.Title;
  // For sub group 64, entries 0 to 2 go on to the group dialog with page 191, and entries from 3
  // open the card dialog. Entries 3 and 4 choose its layout; a higher one leaves the layout as it
  // was.
  if (item.iSubGroup == 64 && entry >= 3) {
    CardDialog& card = CardSettingsDialog();
    if (entry == 3) card.UseLayoutWithHeight(false);
    if (entry == 4) card.UseLayoutWithHeight(true);
    card.setWindowTitle(Isolated(Q(title)));
    card.exec();
    return;
  }
  GroupDialog& group = SubGroupDialog();
  // Has to come before exec, whose show event reads the page stored here: sub group 2 gives page
  // 129. A number outside 1 to 64 throws, and the dialog is not opened.
  group.SetParameters(title, item.iSubGroup);
  group.exec();
}

// --- closing ----------------------------------------------------------------------------

void ItemDialog::onCancelClicked() { close(); }

void ItemDialog::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, cancelButton)) QDialog::keyPressEvent(event);
}

void ItemDialog::closeEvent(QCloseEvent* event) {
  Guarded(m_frontEnd, [&] { FinishOnClose(); });
  QDialog::closeEvent(event);
}

// Writes the report only if a command went out by the read-back route during this showing and the
// run began at kPageBaseItemDialog.
void ItemDialog::FinishOnClose() {
  if (m_printerWasSet && m_state.startPage == kPageBaseItemDialog) m_session.WriteValuesReport(kPageBaseReport);
}

}  // namespace qv::ui
