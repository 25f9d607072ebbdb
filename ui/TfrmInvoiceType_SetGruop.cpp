#include "TfrmInvoiceType_SetGruop.h"

#include "Locale.h"
#include "TSchemeOptions2.h"
#include "TfrmWaiting.h"
#include "UiSupport.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace qv::ui {

namespace {

// Form geometry in client pixels: the design places and sizes, grown only
// where the desktop's font needs more room than the design gave a text (a
// wrapped title, entries wider than a list, a long explanation).
constexpr int kPanelLeft[4] = {3, 174, 345, 519};
constexpr int kPanelTop = 8;
constexpr int kPanelWidth = 170;
constexpr int kPanelHeight = 143;
constexpr int kGap = 5;  // between panels when the item dialog arranges them
constexpr int kNameLeft = 7;
constexpr int kNameTop = 6;
constexpr int kNameWidth = 156;
constexpr int kListTop = 22;
constexpr int kListWidth = 154;
constexpr int kListHeight = 116;
constexpr int kEditWidth = 57;
constexpr int kTopHeight = 156;  // pnl1
constexpr int kNoteHeight = 90;  // from pnl1 to pnlBottom
constexpr int kBottomHeight = 36;
constexpr int kDesignWidth = 704;
constexpr int kLayoutWidth = 710;

// Top of form: entry index = value + 19.
constexpr int kTofMin = kCardTopOfFormMin;
constexpr int kTofMax = kCardTopOfFormMax;

// Millimetres of a list entry: two decimals with the user's separator.
std::string MmText(double mm) {
  std::string text = QString::number(mm, 'f', 2).toStdString();
  std::replace(text.begin(), text.end(), '.', GetDecimalSeparator());
  return text;
}

// A height in whole millimetres as medt1 shows it: at least two integer
// digits and one decimal ("00.0"). Always with "." because that is the only
// separator the edit accepts and reads back.
QString HeightText(long long mm) {
  QString text = QString::number(std::llabs(mm)).rightJustified(2, QLatin1Char('0')) + ".0";
  return mm < 0 ? "-" + text : text;
}

// The text of medt1 as a number: digits with at most one "." and at least one
// digit, whatever the locale (the key filter lets no other separator in).
bool ParseHeight(const QString& text, double& value) {
  const std::string s = text.toStdString();
  int digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1) return false;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  return error == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

// Lets into medt1 only what the key filter passes, typed or pasted.
class TKeyFilterValidator final : public QValidator {
 public:
  TKeyFilterValidator(bool (*pass)(QChar), QObject* parent) : QValidator(parent), m_Pass(pass) {}
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (!m_Pass(c)) return Invalid;
    return Acceptable;
  }

 private:
  bool (*m_Pass)(QChar);
};

}  // namespace

TfrmInvoiceType_SetGruop::TfrmInvoiceType_SetGruop(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_session(session), m_frontEnd(frontEnd) {
  setObjectName("frmInvoiceType_SetGruop");
  setWindowIcon(ProgramIcon());

  pnl1 = new QWidget(this);
  pnl1->setObjectName("pnl1");
  QWidget** panels[4] = {&pnlItem1, &pnlItem2, &pnlItem3, &pnlItem4};
  QLabel** names[4] = {&lblName1, &lblName2, &lblName3, &lblName4};
  for (int k = 0; k < 4; ++k) {
    *panels[k] = new QWidget(pnl1);
    (*panels[k])->setObjectName(QString("pnlItem%1").arg(k + 1));
    *names[k] = new QLabel(*panels[k]);
    (*names[k])->setObjectName(QString("lblName%1").arg(k + 1));
    (*names[k])->setTextFormat(Qt::PlainText);
    (*names[k])->setWordWrap(true);
    (*names[k])->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  const auto makeList = [](QWidget* panel, const char* name) {
    auto* list = new QListWidget(panel);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
  };
  lst1 = makeList(pnlItem1, "lst1");
  lst3 = makeList(pnlItem3, "lst3");
  lst4 = makeList(pnlItem4, "lst4");

  medt1 = new QLineEdit(pnlItem2);
  medt1->setObjectName("medt1");
  medt1->setValidator(new TKeyFilterValidator(&TfrmInvoiceType_SetGruop::medt1KeyPress, medt1));
  lblMm = new QLabel(pnlItem2);
  lblMm->setObjectName("lblMm");
  lblMm->setTextFormat(Qt::PlainText);
  btnDetect = NewDialogButton(pnlItem2, "btnDetect");
  btnRead = NewDialogButton(this, "btnRead");
  btnRead->hide();

  NewNoteFrame(this, grp1, lblInfo);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName("pnlBottom");
  btnSet = NewDialogButton(pnlBottom, "btnSet");
  btnCancel = NewDialogButton(pnlBottom, "btnCancel");

  connect(btnRead, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnReadClick(); }); });
  connect(btnDetect, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnDetectClick(); }); });
  connect(btnSet, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnSetClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnCancelClick(); }); });

  FormCreate();
}

void TfrmInvoiceType_SetGruop::FormCreate() {
  lblName1->setText(Q(g_GlobalString.Group64_Name1));
  lblName2->setText(Q(g_GlobalString.Group64_Name2));
  lblName3->setText(Q(g_GlobalString.Group64_Name3));
  lblName4->setText(Q(g_GlobalString.Group64_Name4));
  btnDetect->setText(Q(g_GlobalString.Group64_btnDetect));
  lblMm->setText(" mm");
  grp1->setTitle(Q(g_GlobalString.ParametersNoteTitle));
  lblInfo->setText(Q(g_GlobalString.Group64_Info));
  btnSet->setText(Q(g_GlobalString.ParametersBtnSet));
  btnCancel->setText(Q(g_GlobalString.ParametersBtnCancel));
  FitSize();
}

void TfrmInvoiceType_SetGruop::UseLayoutWithHeight(bool withHeight) {
  m_iLayout = withHeight ? kWithHeight : kWithoutHeight;
  pnlItem2->setVisible(withHeight);
  FitSize();
}

int TfrmInvoiceType_SetGruop::PanelLeft(int k) const {
  // Design places, each panel further right by what the panels before it
  // grew; the item dialog's layouts close the panels up with a gap of 5.
  const int grown = m_iPanelWidth - kPanelWidth;
  if (m_iLayout == kDesignLayout || k < 2) return kPanelLeft[k] + k * grown;
  const int left3 = (m_iLayout == kWithHeight ? PanelLeft(1) : PanelLeft(0)) + m_iPanelWidth + kGap;
  return k == 2 ? left3 : left3 + m_iPanelWidth + kGap;
}

bool TfrmInvoiceType_SetGruop::WithHeight() const {
  // The layout, not whether the dialog is on screen at the moment.
  return !pnlItem2->isHidden();
}

int TfrmInvoiceType_SetGruop::ButtonWidth() const {
  return std::max({75, btnSet->sizeHint().width(), btnCancel->sizeHint().width()});
}

void TfrmInvoiceType_SetGruop::FitSize() {
  // Lists as wide as their widest entry needs (once filled), panels wider
  // where the lists need it.
  m_iListWidth = kListWidth;
  for (QListWidget* list : {lst1, lst3, lst4}) m_iListWidth = std::max(m_iListWidth, NeededListWidth(list, kListHeight));
  m_iPanelWidth = std::max(kPanelWidth, kNameLeft + m_iListWidth + 2);
  const int grown = m_iPanelWidth - kPanelWidth;
  // The left margin and copy mode lists show all their entries at once;
  // a taller font would otherwise leave the last one half hidden.
  m_iListExtra = 0;
  for (QListWidget* list : {lst3, lst4})
    if (list->count() > 0)
      m_iListExtra = std::max(m_iListExtra,
                              list->count() * list->sizeHintForRow(0) + 2 * list->frameWidth() - kListHeight);

  const QLabel* names[4] = {lblName1, lblName2, lblName3, lblName4};
  m_iRowExtra = 0;
  for (const QLabel* name : names) {
    if (name->parentWidget()->isHidden()) continue;  // the height panel of the layout without it
    m_iRowExtra = std::max(m_iRowExtra, kNameTop + name->heightForWidth(kNameWidth + grown) - kListTop);
  }
  // The height panel: edit, then the button below it, within the list's room.
  const int editHeight = std::max(22, medt1->sizeHint().height());
  const int detectHeight = std::max(25, btnDetect->sizeHint().height());
  m_iRowExtra = std::max(m_iRowExtra, editHeight + 8 + detectHeight - kListHeight);

  // 710 with the height panel and 710 less that panel without it (the item
  // dialog's layouts); the design width before it chose one.
  int width = kDesignWidth + 4 * grown;
  if (m_iLayout == kWithHeight) width = kLayoutWidth + 4 * grown;
  if (m_iLayout == kWithoutHeight) width = kLayoutWidth + 4 * grown - m_iPanelWidth;
  width = std::max(width, 2 * ButtonWidth() + 20);
  const QFontMetrics boldMetrics(grp1->font());
  const int noteText = lblInfo->heightForWidth(width - 32);
  m_iNoteHeight = std::max(kNoteHeight, boldMetrics.height() + 6 + noteText + 12);
  setFixedSize(width, kTopHeight + m_iRowExtra + m_iListExtra + m_iNoteHeight + kBottomHeight);
  ArrangeControls();
}

void TfrmInvoiceType_SetGruop::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

void TfrmInvoiceType_SetGruop::ArrangeControls() {
  const int w = width();
  const int h = height();
  const int extra = m_iRowExtra;
  const int tall = m_iListExtra;
  pnl1->setGeometry(0, 0, w, kTopHeight + extra + tall);
  QWidget* panels[4] = {pnlItem1, pnlItem2, pnlItem3, pnlItem4};
  QLabel* names[4] = {lblName1, lblName2, lblName3, lblName4};
  for (int k = 0; k < 4; ++k) {
    panels[k]->setGeometry(PanelLeft(k), kPanelTop, m_iPanelWidth, kPanelHeight + extra + tall);
    names[k]->setGeometry(kNameLeft, kNameTop, kNameWidth + m_iPanelWidth - kPanelWidth, kListTop - kNameTop + extra);
  }
  for (QListWidget* list : {lst1, lst3, lst4})
    list->setGeometry(kNameLeft, kListTop + extra, m_iListWidth, kListHeight + tall);

  const int editHeight = std::max(22, medt1->sizeHint().height());
  medt1->setGeometry(kNameLeft, kListTop + extra, kEditWidth, editHeight);
  lblMm->setGeometry(kNameLeft + kEditWidth + 2, kListTop + extra, lblMm->sizeHint().width(), editHeight);
  const int detectWidth = std::min(m_iListWidth, std::max(100, btnDetect->sizeHint().width()));
  const int detectHeight = std::max(25, btnDetect->sizeHint().height());
  btnDetect->setGeometry(kNameLeft, kListTop + extra + editHeight + 8, detectWidth, detectHeight);

  grp1->setGeometry(8, kTopHeight + extra + tall, w - 16, m_iNoteHeight - 4);
  const int titleHeight = QFontMetrics(grp1->font()).height() + 6;
  lblInfo->setGeometry(8, titleHeight, grp1->width() - 16, grp1->height() - titleHeight - 4);

  pnlBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  const int bw = ButtonWidth();
  const int bh = std::max(25, btnSet->sizeHint().height());
  const int by = std::max(0, (kBottomHeight - bh) / 2);
  btnCancel->setGeometry(w - 8 - bw, by, bw, bh);
  btnSet->setGeometry(w - 14 - 2 * bw, by, bw, bh);
}

void TfrmInvoiceType_SetGruop::CentreOnOwner() {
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

void TfrmInvoiceType_SetGruop::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  Guarded(m_frontEnd, [&] { FormShow(); });
}

void TfrmInvoiceType_SetGruop::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, btnCancel)) QDialog::keyPressEvent(event);
}

void TfrmInvoiceType_SetGruop::FormShow() {
  const std::string& inch = g_GlobalString.Inch;
  lst1->clear();
  for (int v = kTofMin; v <= kTofMax; ++v)
    lst1->addItem(Q(std::to_string(v) + "/60 " + inch + " (" + MmText(v / 60.0 * 25.4) + "mm)"));
  lst3->clear();
  for (int v = 0; v <= 5; ++v)
    lst3->addItem(Q(std::to_string(v) + "/10 " + inch + " (" + MmText(v / 10.0 * 25.4) + "mm)"));
  lst4->clear();
  lst4->addItem(Q(g_GlobalString.Auto));
  for (int k = 1; k <= 7; ++k) lst4->addItem(Q(std::to_string(k) + g_GlobalString.Layer));
  FitSize();
  CentreOnOwner();
  btnReadClick();
}

void TfrmInvoiceType_SetGruop::btnReadClick() {
  const bool withHeight = WithHeight();
  const std::optional<CardSettings> card = m_session.ReadCardSettings(withHeight);
  if (!card) return;
  if (card->topOfForm) SelectRow(lst1, *card->topOfForm - kTofMin);
  if (card->leftMargin) SelectRow(lst3, *card->leftMargin);
  if (card->copyMode) SelectRow(lst4, *card->copyMode == kCardCopyModeAuto ? 0 : *card->copyMode + 1);
  if (withHeight && card->passbookHeight) medt1->setText(HeightText(CardHeightMm(*card->passbookHeight)));
}

void TfrmInvoiceType_SetGruop::btnDetectClick() {
  btnDetect->setToolTip(QString());
  if (!m_frontEnd.AskOkCancel(g_GlobalString.HintTitle, g_GlobalString.PutTheCard)) return;
  medt1->clear();
  if (!m_session.StartCardMeasurement()) return;

  // The printer measures meanwhile; the user waits in a modal window that
  // closes itself.
  {
    std::unique_ptr<TfrmWaiting> waiting(new TfrmWaiting(m_frontEnd, this));
    waitDlg1 = waiting.get();
    waiting->tmrClose->setInterval(8000);
    waiting->exec();
    waitDlg1 = nullptr;
  }

  const std::optional<int> raw = m_session.ReadMeasuredHeight();
  if (!raw) return;
  btnDetect->setToolTip(QString::number(*raw, 16));
  medt1->setText(HeightText(CardHeightMm(*raw)));
}

bool TfrmInvoiceType_SetGruop::medt1KeyPress(QChar key) {
  return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('.') || key == QLatin1Char('\b');
}

std::optional<CardChoices> TfrmInvoiceType_SetGruop::Choices() {
  CardChoices choices;
  if (const int tof = SelectedRow(lst1); tof >= 0) choices.topOfForm = tof + kTofMin;
  if (WithHeight()) {
    double number = 0;
    if (!ParseHeight(medt1->text(), number) || number > std::numeric_limits<float>::max()) {
      m_frontEnd.ShowMessage(TMessageKind::Warning, g_GlobalString.ErrorTitle, g_GlobalString.PaperLengthInvalid);
      medt1->setFocus();
      return std::nullopt;
    }
    choices.passbookHeightMm = number;
  }
  if (const int margin = SelectedRow(lst3); margin >= 0) choices.leftMargin = margin;
  if (const int copy = SelectedRow(lst4); copy >= 0) choices.copyMode = copy == 0 ? kCardCopyModeAuto : copy - 1;
  return choices;
}

std::vector<std::uint8_t> TfrmInvoiceType_SetGruop::SetCommandBytes() {
  const std::optional<CardChoices> choices = Choices();
  return choices ? CardSetCommand(*choices) : std::vector<std::uint8_t>();
}

void TfrmInvoiceType_SetGruop::btnSetClick() {
  const std::optional<CardChoices> choices = Choices();
  if (!choices) return;  // the height was refused; the dialog stays
  // An offline printer has been reported by the session; the dialog closes
  // whatever the write gave.
  m_session.WriteCardSettings(*choices);
  accept();
}

void TfrmInvoiceType_SetGruop::btnCancelClick() { reject(); }

}  // namespace qv::ui
