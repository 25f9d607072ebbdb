#include "GroupDialog.h"

#include "ApplyChanges.h"
#include "MenuModel.h"
#include "PrinterNow.h"
#include "SessionJob.h"
#include "SetCommand.h"
#include "PlainText.h"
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
#include <optional>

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
constexpr int kNameLines = 3;

}  // namespace

GroupDialog::GroupDialog(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_session(session), m_frontEnd(frontEnd) {
  setObjectName("FormSetGroupItem");
  setWindowIcon(ProgramIcon());

  itemsPanel = new QWidget(this);
  itemsPanel->setObjectName("itemsPanel");
  for (int k = 0; k < kMaxItems; ++k) {
    itemPanels[k] = new QWidget(itemsPanel);
    itemPanels[k]->setObjectName(QString("itemPanels%1").arg(k + 1));
    nameLabels[k] = new QLabel(itemPanels[k]);
    nameLabels[k]->setObjectName(QString("nameLabels%1").arg(k + 1));
    nameLabels[k]->setTextFormat(Qt::PlainText);
    nameLabels[k]->setWordWrap(true);
    nameLabels[k]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    valueLists[k] = new QListWidget(itemPanels[k]);
    valueLists[k]->setObjectName(QString("valueLists%1").arg(k + 1));
    valueLists[k]->setSelectionMode(QAbstractItemView::SingleSelection);
    itemPanels[k]->hide();
  }
  groupNotePanel = new QWidget(itemsPanel);
  groupNotePanel->setObjectName("groupNotePanel");
  NewNoteFrame(groupNotePanel, noteGroup, noteLabel);

  buttonPanel = new QWidget(this);
  buttonPanel->setObjectName("buttonPanel");
  setButton = NewDialogButton(buttonPanel, "setButton");
  cancelButton = NewDialogButton(buttonPanel, "cancelButton");
  connect(setButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onSetClicked(); }); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onCancelClicked(); }); });

  setButton->setText(Q(g_GlobalString.ParametersBtnSet));
  cancelButton->setText(Q(g_GlobalString.ParametersBtnCancel));
  noteGroup->setTitle(Q(g_GlobalString.ParametersNoteTitle));
  setFixedSize(kDesignWidth, kDesignHeight);
}

void GroupDialog::SetParameters(const std::string& caption, std::int32_t iSubGroup) {
  m_caption = caption;
  setWindowTitle(Isolated(Q(caption)));
  // Sub groups 1 to 64 have the page codes 128 to 191. Any other number is
  // refused here, also those whose page code would wrap around one byte onto
  // another page (0 and 129 upwards would name real pages).
  if (iSubGroup < 1 || iSubGroup > 64)
    throw MenuError(FormatText("SubGroup out of index: %d", static_cast<long long>(iSubGroup)));
  m_page = static_cast<std::uint8_t>(iSubGroup + 127);
}

void GroupDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  Guarded(m_frontEnd, [&] { PrepareOnShow(); });
}

void GroupDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

void GroupDialog::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, cancelButton)) QDialog::keyPressEvent(event);
}

void GroupDialog::PrepareOnShow() {
  // Sub groups without a page of the menu model (3 to 63) count no items:
  // the dialog then offers nothing to choose.
  m_itemCount = m_session.Model().GetItemLength(m_page);
  const int shown = std::clamp(m_itemCount, 0, kMaxItems);

  setButton->setText(Q(g_GlobalString.ParametersBtnSet));
  cancelButton->setText(Q(g_GlobalString.ParametersBtnCancel));
  noteGroup->setTitle(Q(g_GlobalString.ParametersNoteTitle));

  QString note;
  if (shown > 0) {
    MenuItem first;
    m_session.Model().GetItem(m_page, 0, first);
    // The note is text, never a format: only its first %s takes the caption
    // (isolated: it is outside text within the note).
    note = Q(FormatText(first.Note, S(Isolated(Q(m_caption)))));
  }
  for (int k = 0; k < kMaxItems; ++k) {
    valueLists[k]->clear();
    if (k >= shown) {
      // A smaller group after a larger one shows only its own items.
      itemPanels[k]->hide();
      nameLabels[k]->clear();
      continue;
    }
    MenuItem item;
    m_session.Model().GetItem(m_page, k, item);
    for (const std::string& title : item.Rule->RuleTitle) SetPlainEntry(new QListWidgetItem(valueLists[k]), Q(title));
    itemPanels[k]->show();
  }

  // Lists as wide as their widest entry needs, panels wider where the lists
  // need it (every panel alike, so the rows stay aligned), as long as the
  // panels of a row fit on the screen; a longer entry is cut by its list.
  const int columns = std::clamp(shown, 1, 4);
  const int widestPanel =
      kPanelWidth + std::max(0, (MaxWindowWidth(this) - kPanelLeft[columns - 1] - kPanelWidth - 10) / columns);
  m_listWidth = kListWidth;
  for (int k = 0; k < shown; ++k) m_listWidth = std::max(m_listWidth, NeededListWidth(valueLists[k], kListHeight));
  m_listWidth = std::min(m_listWidth, widestPanel - kListLeft - 2);
  m_panelWidth = std::max(kPanelWidth, kListLeft + m_listWidth + 2);
  // Names wrap in their panel, in at most kNameLines lines.
  const int nameLines = QFontMetrics(nameLabels[0]->font()).lineSpacing() * kNameLines;
  for (int k = 0; k < shown; ++k) {
    MenuItem item;
    m_session.Model().GetItem(m_page, k, item);
    QLabel* name = nameLabels[k];
    ShowPlainFitting(name, QString(), Q(item.Title), [&] {
      return name->heightForWidth(NameWidth()) <= nameLines && !HasOverlongWord(name->font(), name->text(), NameWidth());
    });
  }

  // Width: to the right edge of the last panel used in the first row; the
  // design width for four items and for none.
  int width = kDesignWidth + 4 * (m_panelWidth - kPanelWidth);
  if (shown >= 1 && shown <= 3) width = PanelLeft(shown - 1) + m_panelWidth + 10;
  if (shown >= 5) width = PanelLeft(3) + m_panelWidth + 10;
  width = std::max(width, 2 * ButtonWidth() + 20);

  m_rowExtra = 0;
  for (int k = 0; k < shown; ++k)
    m_rowExtra = std::max(m_rowExtra, kNameTop + nameLabels[k]->heightForWidth(NameWidth()) - kListTop);
  const int rows = shown > 4 ? 2 : 1;
  const QFontMetrics boldMetrics(noteGroup->font());
  const int itemsHeight = (rows == 2 ? kHeightTwoRows : kHeightOneRow) + rows * m_rowExtra;
  // The note as long as the screen has room for (cut with "…" beyond).
  const int maxNote = std::max(kNoteHeight, MaxWindowHeight(this) - itemsHeight + kNoteHeight);
  const auto noteHeight = [&] {
    const int noteText = noteLabel->text().isEmpty() ? 0 : noteLabel->heightForWidth(width - 32);
    return std::max(kNoteHeight, boldMetrics.height() + 6 + noteText + 12);
  };
  ShowPlainFitting(noteLabel, QString(), note, [&] {
    return noteHeight() <= maxNote && !HasOverlongWord(noteLabel->font(), noteLabel->text(), width - 32);
  });
  m_noteHeight = noteHeight();

  const int height = itemsHeight + (m_noteHeight - kNoteHeight);
  setFixedSize(width, height);
  ArrangeControls();
  CentreOnOwner();

  ReadGroupValues();
}

int GroupDialog::PanelLeft(int k) const {
  return kPanelLeft[k % 4] + (k % 4) * (m_panelWidth - kPanelWidth);
}

int GroupDialog::NameWidth() const { return m_panelWidth - kPanelWidth + kNameWidth; }

int GroupDialog::ButtonWidth() const {
  return std::max({75, setButton->sizeHint().width(), cancelButton->sizeHint().width()});
}

void GroupDialog::ArrangeControls() {
  const int w = width();
  const int h = height();
  buttonPanel->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  const int bw = ButtonWidth();
  const int bh = std::max(25, setButton->sizeHint().height());
  const int by = std::max(0, (kBottomHeight - bh) / 2);
  cancelButton->setGeometry(w - 8 - bw, by, bw, bh);
  setButton->setGeometry(w - 14 - 2 * bw, by, bw, bh);

  itemsPanel->setGeometry(0, 0, w, h - kBottomHeight);
  groupNotePanel->setGeometry(0, itemsPanel->height() - m_noteHeight, w, m_noteHeight);
  noteGroup->setGeometry(8, 0, w - 16, m_noteHeight - 4);
  const int titleHeight = QFontMetrics(noteGroup->font()).height() + 6;
  noteLabel->setGeometry(8, titleHeight, noteGroup->width() - 16, noteGroup->height() - titleHeight - 4);

  const int extra = m_rowExtra;
  for (int k = 0; k < kMaxItems; ++k) {
    const int top = k < 4 ? kFirstRowTop : kSecondRowTop + extra;
    itemPanels[k]->setGeometry(PanelLeft(k), top, m_panelWidth, kPanelHeight + extra);
    nameLabels[k]->setGeometry(kNameLeft, kNameTop, NameWidth(), kListTop - kNameTop + extra);
    valueLists[k]->setGeometry(kListLeft, kListTop + extra, m_listWidth, kListHeight);
  }
}

void GroupDialog::CentreOnOwner() {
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

void GroupDialog::ReadGroupValues() {
  // Read only where the route reads back.
  if (!FindPrinterNow(m_session).canRead) return;
  const int shown = std::clamp(m_itemCount, 0, kMaxItems);
  if (shown == 0) return;  // nothing to ask for, nothing to select
  // A failed read is not reported: the lists then show the values the items
  // held before (the menu file's defaults until a read succeeded). The page
  // is read by a job; the lists follow once it has ended.
  const std::uint8_t page = m_page;
  RunJob(
      this, m_frontEnd, [&session = m_session, page] { return session.ReadPage(page); },
      [this, shown](bool) {
        for (int k = 0; k < shown; ++k) {
          MenuItem item;
          m_session.Model().GetItem(m_page, k, item);
          SelectValue(valueLists[k], k, item.ValueCurrent);
        }
      },
      {.waitingWindow = false});
}

void GroupDialog::SelectValue(QListWidget* list, std::int32_t item, std::int32_t value) {
  MenuItem setting;
  m_session.Model().GetItem(m_page, item, setting);
  const std::vector<std::int32_t>& values = setting.Rule->RuleValue;
  int row = -1;
  // The last entry of that value wins.
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) row = static_cast<int>(i);
  SelectRow(list, row);
}

std::vector<ValueChange> GroupDialog::ChosenChanges() const {
  std::vector<ValueChange> changes;
  const int shown = std::clamp(m_itemCount, 0, kMaxItems);
  for (int k = 0; k < shown; ++k) {
    MenuItem item;
    m_session.Model().GetItem(m_page, k, item);
    const std::vector<std::int32_t>& values = item.Rule->RuleValue;
    const int row = SelectedRow(valueLists[k]);
    if (row >= 0 && static_cast<std::size_t>(row) < values.size())
      changes.push_back({ItemRef{m_page, k}, values[static_cast<std::size_t>(row)]});
  }
  return changes;
}

std::string GroupDialog::GroupCommandText() const {
  std::vector<GroupChoice> choices;
  for (const ValueChange& change : ChosenChanges()) {
    GroupChoice choice;
    m_session.Model().GetItem(m_page, change.Ref.Index, choice.item);
    choice.value = change.Value;
    choices.push_back(std::move(choice));
  }
  return ComposeSetGroupCommand(m_session.Model().GlobalInfos(), choices);
}

void GroupDialog::onSetClicked() {
  const PrinterNow now = FindPrinterNow(m_session);
  if (!now.online) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.PrinterNotFound);
    return;
  }
  // A printer that is not where its port says cannot be written here.
  if (!now.found) {
    m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.SetPrinterFail);
    return;
  }
  // One group command with every chosen item, then the page read back: the
  // set is a success only once the printer reports the values sent.
  WriteRequest request;
  request.Changes = ChosenChanges();
  request.SkipHeld = false;
  request.GroupPage = m_page;
  auto report = std::make_shared<std::optional<ApplyReport>>();
  RunJob(
      this, m_frontEnd, [&session = m_session, request, report] {
        *report = WriteChanges(session, request);
        return true;
      },
      [this, report](bool) {
        if (*report) ShowWritten(**report);
      },
      {.waitingWindow = false});
}

void GroupDialog::ShowWritten(const ApplyReport& report) {
  const std::string& hint = g_GlobalString.HintTitle;
  switch (ResultOf(report)) {
    case WriteResult::Confirmed:
      break;
    case WriteResult::SentUnconfirmed:  // a route that cannot read back
      m_frontEnd.ShowMessage(MessageKind::Warning, hint, g_GlobalString.SetPrinterCantAffirm);
      cancelButton->setText(Q(g_GlobalString.ParametersBtnReturn));
      accept();
      return;
    case WriteResult::NotReadBack:
      // As the item dialog: a menu that switches confirmation reads off
      // lets an unanswered read-back pass.
      if (m_session.Model().GlobalInfos().AffirmReadDisable) break;
      m_frontEnd.ShowMessage(MessageKind::Error, hint, g_GlobalString.SetPrinterTimeout);
      return;
    default:
      m_frontEnd.ShowMessage(MessageKind::Error, hint, g_GlobalString.SetPrinterFail);
      return;
  }
  cancelButton->setText(Q(g_GlobalString.ParametersBtnReturn));
  m_frontEnd.ShowMessage(MessageKind::Information, hint, g_GlobalString.SetPrinterSuccess);
  accept();
}

void GroupDialog::onCancelClicked() { reject(); }

}  // namespace qv::ui
