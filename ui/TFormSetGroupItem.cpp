#include "TFormSetGroupItem.h"

#include "HexText.h"
#include "SetCommand.h"
#include "TSchemeOptions2.h"
#include "UiSupport.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <memory>

namespace qv::ui {

namespace {

// Form geometry in client pixels. The panels keep their design places and
// sizes; the dialog only grows where the desktop's font needs more room than
// the design gave a text (a wrapped item title, entries wider than a list, a
// long explanation).
constexpr int kPanelLeft[4] = {3, 174, 345, 519};
constexpr int kFirstRowTop = 8;
constexpr int kSecondRowTop = 167;
constexpr int kPanelWidth = 170;
constexpr int kPanelHeight = 143;
constexpr int kNameLeft = 7;
constexpr int kNameTop = 6;
constexpr int kNameWidth = 156;
constexpr int kListLeft = 7;
constexpr int kListTop = 22;
constexpr int kListWidth = 154;
constexpr int kListHeight = 116;
constexpr int kDesignWidth = 695;
constexpr int kDesignHeight = 440;
constexpr int kHeightOneRow = 300;
constexpr int kHeightTwoRows = 468;
constexpr int kBottomHeight = 36;
constexpr int kNoteHeight = 77;
constexpr int kMaxItems = 8;

}  // namespace

TFormSetGroupItem::TFormSetGroupItem(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_session(session), m_frontEnd(frontEnd) {
  setObjectName("FormSetGroupItem");
  setWindowIcon(ProgramIcon());

  pnl3 = new QWidget(this);
  pnl3->setObjectName("pnl3");
  for (int k = 0; k < kMaxItems; ++k) {
    pnlItem[k] = new QWidget(pnl3);
    pnlItem[k]->setObjectName(QString("pnlItem%1").arg(k + 1));
    lblName[k] = new QLabel(pnlItem[k]);
    lblName[k]->setObjectName(QString("lblName%1").arg(k + 1));
    lblName[k]->setTextFormat(Qt::PlainText);
    lblName[k]->setWordWrap(true);
    lblName[k]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lst[k] = new QListWidget(pnlItem[k]);
    lst[k]->setObjectName(QString("lst%1").arg(k + 1));
    lst[k]->setSelectionMode(QAbstractItemView::SingleSelection);
    pnlItem[k]->hide();
  }
  pnl4 = new QWidget(pnl3);
  pnl4->setObjectName("pnl4");
  NewNoteFrame(pnl4, grp1, lblInfo);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName("pnlBottom");
  btnSet = NewDialogButton(pnlBottom, "btnSet");
  btnCancel = NewDialogButton(pnlBottom, "btnCancel");
  connect(btnSet, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnSetClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnCancelClick(); }); });

  btnSet->setText(Q(g_GlobalString.ParametersBtnSet));
  btnCancel->setText(Q(g_GlobalString.ParametersBtnCancel));
  grp1->setTitle(Q(g_GlobalString.ParametersNoteTitle));
  setFixedSize(kDesignWidth, kDesignHeight);
}

void TFormSetGroupItem::SetParameters(const std::string& strCaption, std::int32_t iSubGroup) {
  m_strCaption = strCaption;
  setWindowTitle(Q(strCaption));
  // Sub groups 1 to 64 have the page codes 128 to 191. Any other number is
  // refused here, also those whose page code would wrap around one byte onto
  // another page (0 and 129 upwards would name real pages).
  if (iSubGroup < 1 || iSubGroup > 64)
    throw EQvError(FormatText("SubGroup out of index: %d", static_cast<long long>(iSubGroup)));
  m_pm = static_cast<std::uint8_t>(iSubGroup + 127);
}

void TFormSetGroupItem::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  Guarded(m_frontEnd, [&] { FormShow(); });
}

void TFormSetGroupItem::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

void TFormSetGroupItem::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, btnCancel)) QDialog::keyPressEvent(event);
}

void TFormSetGroupItem::FormShow() {
  // Sub groups without a page of the menu model (3 to 63) count no items:
  // the dialog then offers nothing to choose.
  m_iItems = m_session.Model().GetItemLength(m_pm);
  const int shown = std::clamp(m_iItems, 0, kMaxItems);

  btnSet->setText(Q(g_GlobalString.ParametersBtnSet));
  btnCancel->setText(Q(g_GlobalString.ParametersBtnCancel));
  grp1->setTitle(Q(g_GlobalString.ParametersNoteTitle));

  lblInfo->clear();
  if (shown > 0) {
    TSettingItem first;
    m_session.Model().GetItem(m_pm, 0, first);
    // The note is text, never a format: only its first %s takes the caption.
    lblInfo->setText(Q(FormatText(first.Note, m_strCaption)));
  }
  for (int k = 0; k < kMaxItems; ++k) {
    lst[k]->clear();
    if (k >= shown) {
      // A smaller group after a larger one shows only its own items.
      pnlItem[k]->hide();
      lblName[k]->clear();
      continue;
    }
    TSettingItem item;
    m_session.Model().GetItem(m_pm, k, item);
    lblName[k]->setText(Q(item.Title));
    for (const std::string& title : item.RuleValues->RuleTitle) lst[k]->addItem(Q(title));
    pnlItem[k]->show();
  }

  // Lists as wide as their widest entry needs, panels wider where the lists
  // need it (every panel alike, so the rows stay aligned).
  m_iListWidth = kListWidth;
  for (int k = 0; k < shown; ++k) m_iListWidth = std::max(m_iListWidth, NeededListWidth(lst[k], kListHeight));
  m_iPanelWidth = std::max(kPanelWidth, kListLeft + m_iListWidth + 2);

  // Width: to the right edge of the last panel used in the first row; the
  // design width for four items and for none.
  int width = kDesignWidth + 4 * (m_iPanelWidth - kPanelWidth);
  if (shown >= 1 && shown <= 3) width = PanelLeft(shown - 1) + m_iPanelWidth + 10;
  if (shown >= 5) width = PanelLeft(3) + m_iPanelWidth + 10;
  width = std::max(width, 2 * ButtonWidth() + 20);

  m_iRowExtra = 0;
  for (int k = 0; k < shown; ++k)
    m_iRowExtra = std::max(m_iRowExtra, kNameTop + lblName[k]->heightForWidth(NameWidth()) - kListTop);
  const int rows = shown > 4 ? 2 : 1;
  const QFontMetrics boldMetrics(grp1->font());
  const int noteText = lblInfo->text().isEmpty() ? 0 : lblInfo->heightForWidth(width - 32);
  m_iNoteHeight = std::max(kNoteHeight, boldMetrics.height() + 6 + noteText + 12);

  const int height = (rows == 2 ? kHeightTwoRows : kHeightOneRow) + rows * m_iRowExtra +
                     (m_iNoteHeight - kNoteHeight);
  setFixedSize(width, height);
  ArrangeControls();
  CentreOnOwner();

  ReadGroupValues();
}

int TFormSetGroupItem::PanelLeft(int k) const {
  return kPanelLeft[k % 4] + (k % 4) * (m_iPanelWidth - kPanelWidth);
}

int TFormSetGroupItem::NameWidth() const { return m_iPanelWidth - kPanelWidth + kNameWidth; }

int TFormSetGroupItem::ButtonWidth() const {
  return std::max({75, btnSet->sizeHint().width(), btnCancel->sizeHint().width()});
}

void TFormSetGroupItem::ArrangeControls() {
  const int w = width();
  const int h = height();
  pnlBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  const int bw = ButtonWidth();
  const int bh = std::max(25, btnSet->sizeHint().height());
  const int by = std::max(0, (kBottomHeight - bh) / 2);
  btnCancel->setGeometry(w - 8 - bw, by, bw, bh);
  btnSet->setGeometry(w - 14 - 2 * bw, by, bw, bh);

  pnl3->setGeometry(0, 0, w, h - kBottomHeight);
  pnl4->setGeometry(0, pnl3->height() - m_iNoteHeight, w, m_iNoteHeight);
  grp1->setGeometry(8, 0, w - 16, m_iNoteHeight - 4);
  const int titleHeight = QFontMetrics(grp1->font()).height() + 6;
  lblInfo->setGeometry(8, titleHeight, grp1->width() - 16, grp1->height() - titleHeight - 4);

  const int extra = m_iRowExtra;
  for (int k = 0; k < kMaxItems; ++k) {
    const int top = k < 4 ? kFirstRowTop : kSecondRowTop + extra;
    pnlItem[k]->setGeometry(PanelLeft(k), top, m_iPanelWidth, kPanelHeight + extra);
    lblName[k]->setGeometry(kNameLeft, kNameTop, NameWidth(), kListTop - kNameTop + extra);
    lst[k]->setGeometry(kListLeft, kListTop + extra, m_iListWidth, kListHeight);
  }
}

void TFormSetGroupItem::CentreOnOwner() {
  const QWidget* owner = QApplication::activeWindow();
  QPoint centre;
  if (owner && owner != this && owner->isVisible()) {
    centre = owner->frameGeometry().center();
  } else if (const QScreen* s = screen()) {
    centre = s->availableGeometry().center();
  } else {
    return;
  }
  move(centre - QPoint(width() / 2, height() / 2));
}

void TFormSetGroupItem::ReadGroupValues() {
  const PrinterSession::PortState state = m_session.QueryPort();
  if (!state.online || state.port.find("USB") == std::string::npos) return;
  const int shown = std::clamp(m_iItems, 0, kMaxItems);
  if (shown == 0) return;  // nothing to ask for, nothing to select
  // A failed read is not reported: the lists then show the values the items
  // held before (the menu file's defaults until a read succeeded).
  m_session.ReadPageValues(m_session.UsbPrinterOf(state.port), m_pm);
  for (int k = 0; k < shown; ++k) {
    TSettingItem item;
    m_session.Model().GetItem(m_pm, k, item);
    SelectValue(lst[k], k, item.ValueCurrent);
  }
}

void TFormSetGroupItem::SelectValue(QListWidget* list, std::int32_t item, std::int32_t value) {
  TSettingItem setting;
  m_session.Model().GetItem(m_pm, item, setting);
  const std::vector<std::int32_t>& values = setting.RuleValues->RuleValue;
  int row = -1;
  // The last entry of that value wins.
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) row = static_cast<int>(i);
  SelectRow(list, row);
}

std::string TFormSetGroupItem::GroupCommandText() const {
  std::vector<TGroupChoice> choices;
  const int shown = std::clamp(m_iItems, 0, kMaxItems);
  for (int k = 0; k < shown; ++k) {
    TGroupChoice choice;
    m_session.Model().GetItem(m_pm, k, choice.item);
    const std::vector<std::int32_t>& values = choice.item.RuleValues->RuleValue;
    const int row = SelectedRow(lst[k]);
    if (row >= 0 && static_cast<std::size_t>(row) < values.size()) choice.value = values[static_cast<std::size_t>(row)];
    choices.push_back(std::move(choice));
  }
  return ComposeSetGroupCommand(m_session.Model().GlobalInfos(), choices);
}

void TFormSetGroupItem::btnSetClick() {
  const TBytes bytes = HexStrToBytes(GroupCommandText());
  const PrinterSession::PortState state = m_session.QueryPort();
  if (!state.known || !state.online) {
    m_frontEnd.ShowMessage(TMessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterNotFound);
    return;
  }
  // The group is reached only after a USB write (item dialog); a printer on
  // another port cannot be written here and is told so rather than ignored.
  // SendToUsb says why a port cannot be opened (no permission, or held by
  // another program).
  if (state.port.find("USB") == std::string::npos || !m_session.SendToUsb(bytes, m_session.UsbPrinterOf(state.port))) {
    m_frontEnd.ShowMessage(TMessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.SetPrinterFail);
    return;
  }
  btnCancel->setText(Q(g_GlobalString.ParametersBtnReturn));
  m_frontEnd.ShowMessage(TMessageKind::Information, g_GlobalString.HintTitle, g_GlobalString.SetPrinterSuccess);
  accept();
}

void TFormSetGroupItem::btnCancelClick() { reject(); }

}  // namespace qv::ui
