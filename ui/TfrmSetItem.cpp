/*
 * Shows one setting item with its choices, marks the value the printer reports and sends the one
 * the user picks. Showing the dialog fills it and reads the printer; clicks then keep
 * m_iValueIndex up to date, which holds an entry's index or, for a three-byte item, a mask of
 * selected entries. Set turns the choice into a command and takes one of three routes: the port
 * chosen in the main window, a raw print job, or a USB write that is read back. A confirmed USB
 * write goes on to close the dialog or to open the dialog of the item's sub group.
 */
#include "TfrmSetItem.h"

#include "DirectWrites.h"
#include "HexText.h"
#include "LocalPortWrite.h"
#include "PortDiscovery.h"
#include "SetCommand.h"
#include "TFormSetGroupItem.h"
#include "TfrmInvoiceType_SetGruop.h"
#include "TfrmWaiting.h"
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

// Entry 0 gives bit 23 (0x800000) and entry 23 gives bit 0. The entry must lie in 0 to 23, since a
// shift by a negative count is undefined; callers test against kMaskEntries first.
std::int32_t MaskBit(int entry) { return static_cast<std::int32_t>(1u << (23 - entry)); }

}  // namespace

// Creates the widgets and connects them; the choices wait until the dialog is shown. Session,
// front end and run state are kept as references and must outlive the dialog, and the page and
// item named in the state decide what it shows.
TfrmSetItem::TfrmSetItem(PrinterSession& session, QtFrontEnd& frontEnd, RunState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session),
      m_frontEnd(frontEnd),
      m_state(state) {
  setObjectName("frmSetItem");
  setWindowIcon(ProgramIcon());

  pnlTop = new QWidget(this);
  pnlTop->setObjectName("pnlTop");
  pnlType1 = new QWidget(pnlTop);
  pnlType1->setObjectName("pnlType1");
  rg1 = new QGroupBox(pnlType1);
  rg1->setObjectName("rg1");
  new QVBoxLayout(rg1);
  rg1Buttons = new QButtonGroup(this);
  rg1Buttons->setObjectName("rg1Buttons");
  pnlType2 = new QWidget(pnlTop);
  pnlType2->setObjectName("pnlType2");
  lbl1 = new QLabel(pnlType2);
  lbl1->setObjectName("lbl1");
  lst2 = new QListWidget(pnlType2);
  lst2->setObjectName("lst2");
  lbl1->setBuddy(lst2);
  pnlInfo = new QWidget(pnlTop);
  pnlInfo->setObjectName("pnlInfo");
  NewNoteFrame(pnlInfo, grp1, lblInfo);
  (new QVBoxLayout(grp1))->addWidget(lblInfo);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName("pnlBottom");
  btnSet = NewDialogButton(pnlBottom, "btnSet");
  // Set stays off until there is something to send; FillOptions, ShowValue and the click handlers
  // switch it from then on.
  btnSet->setEnabled(false);
  btnCancel = NewDialogButton(pnlBottom, "btnCancel");
  btnDefault = NewDialogButton(pnlBottom, "btnDefault");

  connect(btnSet, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnSetClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnCancelClick(); }); });
  connect(btnDefault, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnDefaultClick(); }); });
  connect(lst2, &QListWidget::itemSelectionChanged, this, [this] { Guarded(m_frontEnd, [&] { lst2Click(); }); });
  // A click counts even on the button already chosen (that value can be
  // sent again); a choice made with the arrow keys counts too.
  connect(rg1Buttons, &QButtonGroup::idClicked, this, [this](int id) { Guarded(m_frontEnd, [&] { rg1Click(id); }); });
  // A button that loses its check is reported too, hence the test. A mouse click on a new button
  // reaches rg1Click by both signals, which does no harm because it stores the same value twice.
  connect(rg1Buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) Guarded(m_frontEnd, [&] { rg1Click(id); });
  });

  FormCreate();
}

TfrmSetItem::~TfrmSetItem() = default;

// Made at first use and kept, so a dialog for an item without a sub group does not pay for it.
// CardDialog works the same way.
TFormSetGroupItem& TfrmSetItem::GroupDialog() {
  if (!m_groupDialog) m_groupDialog = std::make_unique<TFormSetGroupItem>(m_session, m_frontEnd);
  return *m_groupDialog;
}

TfrmInvoiceType_SetGruop& TfrmSetItem::CardDialog() {
  if (!m_cardDialog) m_cardDialog = std::make_unique<TfrmInvoiceType_SetGruop>(m_session, m_frontEnd);
  return *m_cardDialog;
}

// Sets the texts that do not depend on the item. The window title is replaced by the item's own in
// FillOptions, and Cancel becomes Return once a value has been sent and shown.
void TfrmSetItem::FormCreate() {
  setWindowTitle(Q(g_GlobalString.ParametersCaption));
  rg1->setTitle(Q(g_GlobalString.ParametersTitle));
  lbl1->setText(Q(g_GlobalString.ParametersTitle));
  grp1->setTitle(Q(g_GlobalString.ParametersNoteTitle));
  btnSet->setText(Q(g_GlobalString.ParametersBtnSet));
  btnCancel->setText(Q(g_GlobalString.ParametersBtnCancel));
  btnDefault->setText(Q(g_GlobalString.ParametersBtnDefault));
  resize(kDesignWidth, 235);
}

// Looks the item up anew at each call through the shared state. Handlers can thus call it at will
// and need not keep a copy in step.
TSettingItem TfrmSetItem::CurrentItem() const {
  TSettingItem item;
  m_session.Model().GetItem(m_state.page, m_state.currentItem, item);
  return item;
}

// --- showing ----------------------------------------------------------------------

void TfrmSetItem::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window returns.
  // Filling the dialog again then would throw away what the user has chosen.
  if (!event->spontaneous()) Guarded(m_frontEnd, [&] { FormShow(); });
}

void TfrmSetItem::FormShow() {
  TWaitingAround waiting(m_frontEnd);
  m_bHasSetPrinter = false;
  // The choices must exist before the read, because ReadPrinterValue ends by marking one of them.
  FillOptions();
  if (ReadPrinterValue()) waiting.Succeeded();
}

void TfrmSetItem::FillOptions() {
  const TSettingItem item = CurrentItem();
  // An item with a sub group may be set as it stands, without a new choice, since this is the way
  // to the sub group's dialog.
  btnSet->setEnabled(item.iSubGroup >= 1);
  lblInfo->setText(Q(item.Note));
  setWindowTitle(Q(item.Title));
  ClearChoices();
  // Up to three choices become radio buttons, four or more a list. Both ways return the room they
  // want, which FitToChoices turns into the window's size.
  const ChoiceSize size = item.RuleValues->RuleTitle.size() > 3 ? FillList(item) : FillRadioButtons(item);
  {
    const QSignalBlocker block(lst2);
    lst2->clearSelection();
  }
  // Until a value is read or chosen, Set answers with the message that an item has to be selected.
  m_iValueIndex = kNothingChosen;
  FitToChoices(size);
}

// Signals are blocked so that emptying the widgets does not count as a choice. buttons() returns
// its own list, so taking buttons out of the group does not disturb the loop.
void TfrmSetItem::ClearChoices() {
  const QSignalBlocker listBlock(lst2);
  const QSignalBlocker radioBlock(rg1Buttons);
  lst2->clear();
  for (QAbstractButton* b : rg1Buttons->buttons()) {
    rg1Buttons->removeButton(b);
    delete b;
  }
}

TfrmSetItem::ChoiceSize TfrmSetItem::FillList(const TSettingItem& item) {
  const std::vector<std::string>& titles = item.RuleValues->RuleTitle;
  // Records that the list is the widget in use; ShowValue and ChosenEntry go by this mode, not by
  // what is visible.
  m_iShowMode = 1;
  pnlType1->hide();
  pnlType2->show();
  const QSignalBlocker block(lst2);
  for (std::size_t k = 0; k < titles.size(); ++k) {
    auto* entry = new QListWidgetItem(Q(titles[k]), lst2);
    entry->setToolTip(Q(titles[k]));
    // A three-byte item's mask has room for 24 entries; the others cannot
    // be sent and so cannot be chosen.
    if (item.nParameterByte == 3 && k >= kMaskEntries) entry->setFlags(Qt::NoItemFlags);
  }
  ChoiceSize size;
  // A three-byte item is a set of entries, so several can be selected; other items take a single
  // one.
  if (item.nParameterByte == 3) {
    lst2->setSelectionMode(QAbstractItemView::MultiSelection);
    lst2->setToolTip(Q(g_GlobalString.CanSelectMultiItem));
    size.height = 320;
  } else {
    lst2->setSelectionMode(QAbstractItemView::SingleSelection);
    lst2->setToolTip(Q(g_GlobalString.CanSelectAnItem));
    size.height = titles.size() <= 10 ? 260 : 330;
  }
  lst2->setAccessibleDescription(lst2->toolTip());
  size.minTypeHeight = 100;
  // Of the 40 pixels, 16 are the margins ArrangeControls leaves beside the list; the rest is spare
  // room next to the widest entry.
  size.wanted = lst2->sizeHintForColumn(0) + 2 * lst2->frameWidth() + 40;
  return size;
}

TfrmSetItem::ChoiceSize TfrmSetItem::FillRadioButtons(const TSettingItem& item) {
  const std::vector<std::string>& titles = item.RuleValues->RuleTitle;
  m_iShowMode = 0;
  pnlType2->hide();
  pnlType1->show();
  const QSignalBlocker block(rg1Buttons);
  for (std::size_t k = 0; k < titles.size(); ++k) {
    auto* button = new QRadioButton(Q(titles[k]), rg1);
    button->setObjectName(QString("rg1Button%1").arg(k));
    rg1->layout()->addWidget(button);
    // The id is the entry's index in the rule lists, so rg1Click and checkedId deal in the same
    // numbers as the list's rows.
    rg1Buttons->addButton(button, static_cast<int>(k));
  }
  // Keyboard order: the choices first, then the buttons.
  const QList<QAbstractButton*> buttons = rg1Buttons->buttons();
  for (qsizetype k = 1; k < buttons.size(); ++k) setTabOrder(buttons[k - 1], buttons[k]);
  if (!buttons.isEmpty()) setTabOrder(buttons.back(), btnSet);
  ChoiceSize size;
  // Three choices ask for 21 * 3 + 200 = 263 pixels, a figure that counts on a note area of 70.
  size.height = 21 * static_cast<int>(titles.size()) + 200;
  size.minTypeHeight = std::max(78, rg1->sizeHint().height() + 16);
  size.wanted = rg1->sizeHint().width() + 32;
  return size;
}

void TfrmSetItem::FitToChoices(ChoiceSize size) {
  // The desktop's font may need more room than the design gave: the window
  // grows where a text would be cut, never shrinks below the rules.
  const int width = std::clamp(size.wanted, kDesignWidth, kMaxWidth);
  // The note's height depends on the width it wraps at, so the window's width has to be settled
  // first.
  const int infoHeight = grp1->heightForWidth(width - 16) + 8;
  m_nInfoHeight = std::max(70, infoHeight);
  // The heights passed in count on a note of 70, so a taller note adds the difference. For 263 and
  // a note of 100 the height is 293, which leaves 293 - 36 - 100 = 157 for the choices; if they
  // need 170, the next step adds 13.
  int height = size.height + m_nInfoHeight - 70;
  const int typeHeight = height - kBottomHeight - m_nInfoHeight;
  if (typeHeight < size.minTypeHeight) height += size.minTypeHeight - typeHeight;
  setFixedSize(width, height);
  // Needed because setting the size the dialog already has sends no resizeEvent, while
  // m_nInfoHeight may still have changed.
  ArrangeControls();
}

void TfrmSetItem::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

// Stacks the choices, the note and the button bar from top to bottom. Both choice panels get the
// same place, as one of them is hidden at a time.
void TfrmSetItem::ArrangeControls() {
  const int w = width();
  const int h = height();
  pnlBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  pnlTop->setGeometry(0, 0, w, h - kBottomHeight);
  // A window too low for the whole note gives it what there is, so the choices' height falls to
  // zero but not below.
  const int infoHeight = std::min(m_nInfoHeight, pnlTop->height());
  pnlInfo->setGeometry(0, pnlTop->height() - infoHeight, w, infoHeight);
  grp1->setGeometry(8, 0, w - 16, infoHeight - 4);
  const int typeHeight = pnlTop->height() - infoHeight;
  pnlType1->setGeometry(0, 0, w, typeHeight);
  pnlType2->setGeometry(0, 0, w, typeHeight);
  rg1->setGeometry(8, 6, w - 16, std::max(0, typeHeight - 10));
  const int labelHeight = lbl1->sizeHint().height();
  lbl1->setGeometry(10, 6, w - 20, labelHeight);
  lst2->setGeometry(8, 6 + labelHeight + 4, w - 16, std::max(0, typeHeight - labelHeight - 14));

  const int bh = std::max(25, btnSet->sizeHint().height());
  const int top = (kBottomHeight - bh) / 2;
  const auto widthOf = [](QPushButton* b) { return std::max(75, b->sizeHint().width()); };
  btnDefault->setGeometry(8, top, widthOf(btnDefault), bh);
  btnCancel->setGeometry(w - 8 - widthOf(btnCancel), top, widthOf(btnCancel), bh);
  // Placed from Cancel's left edge, so Cancel must be positioned first. At width 358 with buttons
  // of 75, Cancel starts at 275, Set at 192 and Default at 8.
  btnSet->setGeometry(btnCancel->x() - 8 - widthOf(btnSet), top, widthOf(btnSet), bh);
  // Keyboard order: the choices, then Set, Cancel, Default.
  setTabOrder(lst2, btnSet);
  setTabOrder(btnSet, btnCancel);
  setTabOrder(btnCancel, btnDefault);
}

// --- reading and showing a value -----------------------------------------------------

bool TfrmSetItem::ReadPrinterValue() {
  const PrinterSession::PortState state = m_session.QueryPort();
  // Values are read over USB here; on another port the dialog opens without a marked value and
  // without a message.
  if (state.port.find("USB") == std::string::npos) return false;
  if (!state.online) {
    m_frontEnd.ShowMessage(TMessageKind::Warning, m_session.PrinterName(), g_GlobalString.PrinterNotFound);
    return false;
  }
  const int printer = m_session.UsbPrinterOf(state.port);
  // The port calls itself USB but no printer number belongs to it, so there is nothing to read
  // from.
  if (printer == -1) {
    m_frontEnd.ShowMessage(TMessageKind::Error, g_GlobalString.ErrorTitle,
                           FormatText(g_GlobalString.PrinterNotFoundOnPort, state.port));
    return false;
  }
  if (m_session.ReadItemValue(printer, m_state.page, m_state.currentItem, m_iPrinterItemValue)) {
    ShowValue(m_iPrinterItemValue);
    return true;
  }
  // With AffirmReadDisable set, a failed read is expected and passes without a message. The result
  // is false either way.
  if (!m_session.Model().GlobalInfos().AffirmReadDisable)
    m_frontEnd.ShowMessage(TMessageKind::Warning, g_GlobalString.ErrorTitle, g_GlobalString.PrinterStatusError);
  return false;
}

// Marks a value in the widget in use and makes it the present choice, for values from the printer
// and for the default alike. Signals are blocked, as the click handlers would take the marking for
// a choice and switch Set on.
void TfrmSetItem::ShowValue(std::int32_t iValue) {
  const TSettingItem item = CurrentItem();
  const QSignalBlocker listBlock(lst2);
  const QSignalBlocker radioBlock(rg1Buttons);
  m_iValueIndex = kNothingChosen;
  lst2->clearSelection();
  // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
  // while the buttons are cleared.
  rg1Buttons->setExclusive(false);
  for (QAbstractButton* b : rg1Buttons->buttons()) b->setChecked(false);
  rg1Buttons->setExclusive(true);

  // RuleValue and RuleTitle run in parallel: entry k of one belongs to entry k of the other, and
  // so to row or button k.
  const int count = static_cast<int>(item.RuleValues->RuleValue.size());
  if (item.nParameterByte == 3) {
    // The whole mask is kept, including bits without an entry, so setting it unchanged sends back
    // what was read.
    m_iValueIndex = iValue;
    int first = -1;
    for (int n = 23; n >= 0; --n) {
      if (!(iValue & (1 << n))) continue;
      // Bits run against the entries: 0xA00000 has bits 23 and 21 set and so marks entries 0 and
      // 2.
      const int entry = 23 - n;
      if (entry >= count) continue;
      if (first < 0) first = entry;
      if (m_iShowMode == 1) lst2->item(entry)->setSelected(true);
    }
    // Radio buttons can show one entry, so the first selected one is marked while m_iValueIndex
    // still holds the full mask.
    if (m_iShowMode == 0 && first >= 0) rg1Buttons->button(first)->setChecked(true);
  } else {
    // The search does not stop at a match, so of two entries with the same value the last is
    // marked. A value found nowhere leaves nothing chosen.
    for (int k = 0; k < count; ++k)
      if (item.RuleValues->RuleValue[k] == iValue) m_iValueIndex = k;
    if (m_iValueIndex >= 0) {
      if (m_iShowMode == 0) {
        rg1Buttons->button(m_iValueIndex)->setChecked(true);
      } else {
        lst2->setCurrentRow(m_iValueIndex);
        lst2->item(m_iValueIndex)->setSelected(true);
        lst2->scrollToItem(lst2->item(m_iValueIndex), QAbstractItemView::PositionAtCenter);
      }
    }
  }
  // The value now shown is not yet a new choice, so Set goes off again unless a sub group waits
  // behind it.
  btnSet->setEnabled(item.iSubGroup >= 1);
}

// --- choosing ---------------------------------------------------------------------------

void TfrmSetItem::lst2Click() {
  btnSet->setEnabled(true);
  const TSettingItem item = CurrentItem();
  if (item.nParameterByte == 3) {
    // The mask is rebuilt from all the selected rows, not changed by one bit. Rows 0 and 2 give
    // 0x800000 + 0x200000 = 0xA00000; no row gives 0, which Set accepts as a value for such an
    // item.
    std::int32_t mask = 0;
    for (int k = 0; k < lst2->count() && k < kMaskEntries; ++k)
      if (lst2->item(k)->isSelected()) mask |= MaskBit(k);
    m_iValueIndex = mask;
    return;
  }
  const int row = SelectedRow(lst2);
  // Taking the selection back in a single-choice list counts as no choice, and Set will refuse it.
  m_iValueIndex = row < 0 ? kNothingChosen : row;
}

void TfrmSetItem::rg1Click(int index) {
  btnSet->setEnabled(true);
  // For a three-byte item the value is a selection mask: the button stands
  // for its entry's bit.
  const TSettingItem item = CurrentItem();
  // Assigns rather than adds, so a click replaces a mask of several entries read from the printer
  // by this one bit. For index 1 that is 0x400000; for other items it is just 1.
  m_iValueIndex = (item.nParameterByte == 3 && index < kMaskEntries) ? MaskBit(index) : index;
}

// Marks the default without sending it. Set is switched on after ShowValue because ShowValue may
// switch it off.
void TfrmSetItem::btnDefaultClick() {
  m_iValueIndex = kNothingChosen;
  ShowValue(CurrentItem().ValueDefault);
  btnSet->setEnabled(true);
}

// The entry's index, or a negative number when there is none. With multiple selection it is the
// row that has the cursor, not a selection; the value then comes from the mask, and this row
// serves to pick the sub group's title and dialog.
int TfrmSetItem::ChosenEntry() const {
  if (m_iShowMode == 0) return rg1Buttons->checkedId();
  if (lst2->selectionMode() == QAbstractItemView::MultiSelection) return lst2->currentRow();
  return SelectedRow(lst2);
}

// --- setting ---------------------------------------------------------------------------

void TfrmSetItem::SetChoiceEnabled(bool enabled) {
  // btnCancel's state doubles as the sign that a USB write is running: closeEvent refuses to close
  // while it is disabled. Set is not switched here, since other rules decide about it.
  pnlTop->setEnabled(enabled);
  btnCancel->setEnabled(enabled);
  btnDefault->setEnabled(enabled);
}

bool TfrmSetItem::WriteToUSBPrinter(const std::vector<std::uint8_t>& bytes, int iUSBPrinter) {
  return m_session.SendToUsb(bytes, iUSBPrinter);  // says why a port cannot be opened
}

void TfrmSetItem::btnSetClick() {
  const TSettingItem item = CurrentItem();
  const int entry = ChosenEntry();
  const auto& values = item.RuleValues->RuleValue;
  const bool entryChosen = entry >= 0 && entry < static_cast<int>(values.size());
  // Other items need a marked entry to take the value from. A three-byte item does not, as its
  // mask is the value.
  if (m_iValueIndex < 0 || (item.nParameterByte != 3 && !entryChosen)) {
    m_frontEnd.ShowMessage(TMessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.HaveToSelectAnItem);
    return;
  }
  const std::int32_t value = item.nParameterByte == 3 ? m_iValueIndex : values[entry];
  const std::vector<std::uint8_t> bytes =
      HexStrToBytes(ComposeSetItemCommand(m_session.Model().GlobalInfos(), item, value));

  // On the base page the command goes to the port picked in the main window, whatever the state of
  // the printer's queue, so this comes before QueryPort.
  if (m_state.page == kPageBase) {
    WriteToChosenPort(bytes);
    return;
  }
  const PrinterSession::PortState state = m_session.QueryPort();
  if (!state.known || !state.online) {
    m_frontEnd.ShowMessage(TMessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterNotFound);
    return;
  }
  // Both a port other than USB and a USB port without a printer number end below zero, and the
  // command goes out as a raw job.
  const int printer = state.port.find("USB") != std::string::npos ? m_session.UsbPrinterOf(state.port) : -1;
  if (printer < 0) {
    WriteAsRawJob(bytes);
    return;
  }
  // USB route: nothing else can be started until it has ended.
  SetChoiceEnabled(false);
  // Stays off if the write fails, until the user chooses again; a click on the same radio button
  // is enough.
  btnSet->setEnabled(false);
  // The destructor enables the controls again on each way out of this function, by return or
  // exception. Since it runs at the end, they are still disabled while FinishSet is at work.
  struct TReEnable {
    TfrmSetItem* form;
    ~TReEnable() { form->SetChoiceEnabled(true); }
  } reEnable{this};
  if (WriteAndConfirm(bytes, printer, item, value)) FinishSet(item, entry);
}

void TfrmSetItem::WriteToChosenPort(const std::vector<std::uint8_t>& bytes) {
  // There is no reading back on this route: success means that the bytes were handed over, not
  // that the printer took the value.
  if (SendToLocalPort(bytes.data(), bytes.size(), m_state.portFile, m_strLocalPorts))
    m_frontEnd.ShowMessage(TMessageKind::Information, g_GlobalString.HintTitle, g_GlobalString.SetPrinterSuccess);
  else
    m_frontEnd.ShowMessage(TMessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.SetPrinterFail);
}

void TfrmSetItem::WriteAsRawJob(const std::vector<std::uint8_t>& bytes) {
  // A raw job cannot be checked either, so its message says that the setting was not confirmed,
  // and no sub group is opened.
  if (m_session.SendRaw(bytes))
    m_frontEnd.ShowMessage(TMessageKind::Information, g_GlobalString.HintTitle, g_GlobalString.SetPrinterCantAffirm);
  else
    m_frontEnd.ShowMessage(TMessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.SetPrinterFailRetry);
}

// True when the printer reports the value sent, or when it cannot be read and AffirmReadDisable
// says not to expect it. In the other cases the user has been told why, and the caller just stops.
bool TfrmSetItem::WriteAndConfirm(const std::vector<std::uint8_t>& bytes, int printer, const TSettingItem& item,
                                  std::int32_t value) {
  const std::string& hint = g_GlobalString.HintTitle;
  if (!WriteToUSBPrinter(bytes, printer)) {
    m_frontEnd.ShowMessage(TMessageKind::Error, hint, g_GlobalString.SetPrinterFail);
    return false;
  }
  // Set as soon as the bytes are out, before they are confirmed: the printer may have changed even
  // if the reading fails, and FormClose goes by this flag.
  m_bHasSetPrinter = true;
  // The printer gets time to take the value before it is asked. Events are handled meanwhile,
  // which is why btnSetClick has disabled the controls.
  ProcessEventsFor(static_cast<int>(m_session.Model().GlobalInfos().SleepBeforeRead));
  const bool read = m_session.ReadItemValue(printer, m_state.page, m_state.currentItem, m_iPrinterItemValue);
  if (!read && !m_session.Model().GlobalInfos().AffirmReadDisable) {
    m_frontEnd.ShowMessage(TMessageKind::Error, hint, g_GlobalString.SetPrinterTimeout);
    return false;
  }
  ShowValue(m_iPrinterItemValue);
  btnCancel->setText(Q(g_GlobalString.ParametersBtnReturn));
  // A printer that reports another value than the one sent did not take it
  // (compared as the bytes the value is sent as).
  if (read && SetCommandItemPart(item, m_iPrinterItemValue) != SetCommandItemPart(item, value)) {
    m_frontEnd.ShowMessage(TMessageKind::Error, hint, g_GlobalString.SetPrinterFail);
    return false;
  }
  return true;
}

void TfrmSetItem::FinishSet(const TSettingItem& item, int entry) {
  if (item.iSubGroup < 1) {
    // closeEvent ignores a close while btnCancel is disabled, and TReEnable has not run yet at
    // this point, so without this line close() below would do nothing.
    SetChoiceEnabled(true);
    m_frontEnd.ShowMessage(TMessageKind::Information, g_GlobalString.HintTitle, g_GlobalString.SetPrinterSuccess);
    close();
    return;
  }
  OpenSubGroup(item, entry);
}

void TfrmSetItem::OpenSubGroup(const TSettingItem& item, int entry) {
  const auto& titles = item.RuleValues->RuleTitle;
  // With multiple selection the entry may be -1, and the item's own title stands in.
  const std::string title = entry >= 0 && entry < static_cast<int>(titles.size()) ? titles[entry] : item.Title;
  // In this sub group, entries 0 to 2 use the general group dialog and later ones the card dialog:
  // entry 3 without the height field, entry 4 with it.
  if (item.iSubGroup == 64 && entry >= 3) {
    TfrmInvoiceType_SetGruop& card = CardDialog();
    if (entry == 3) card.UseLayoutWithHeight(false);
    if (entry == 4) card.UseLayoutWithHeight(true);
    card.setWindowTitle(Q(title));
    card.exec();
    return;
  }
  TFormSetGroupItem& group = GroupDialog();
  group.SetParameters(title, item.iSubGroup);
  group.exec();
}

// --- closing ----------------------------------------------------------------------------

void TfrmSetItem::btnCancelClick() { close(); }

// Esc takes the same path as Cancel, through close() and closeEvent, rather than QDialog's own
// reject().
void TfrmSetItem::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, btnCancel)) QDialog::keyPressEvent(event);
}

void TfrmSetItem::closeEvent(QCloseEvent* event) {
  // While the USB route runs, the dialog stays.
  if (!btnCancel->isEnabled()) {
    event->ignore();
    return;
  }
  Guarded(m_frontEnd, [&] { FormClose(); });
  QDialog::closeEvent(event);
}

void TfrmSetItem::FormClose() {
  // The report is written when the program started straight in this dialog and something was sent.
  // Opened from the main window, the dialog leaves reports to that window.
  if (m_bHasSetPrinter && m_state.startPage == kPageBaseItemDialog) m_session.WriteValuesReport(kPageBaseReport);
}

}  // namespace qv::ui
