#include "CardDialog.h"

#include "Locale.h"
#include "ApplyChanges.h"
#include "MenuModel.h"
#include "PrinterNow.h"
#include "SessionJob.h"
#include "WaitingWindow.h"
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
constexpr int kTopHeight = 156;  // settingsPanel
constexpr int kNoteHeight = 90;  // from settingsPanel to buttonPanel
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

// A height in whole millimetres as heightEdit shows it: at least two integer
// digits and one decimal ("00.0"). Always with "." because that is the only
// separator the edit accepts and reads back.
QString HeightText(long long mm) {
  QString text = QString::number(std::llabs(mm)).rightJustified(2, QLatin1Char('0')) + ".0";
  return mm < 0 ? "-" + text : text;
}

// The text of heightEdit as a number: digits with at most one "." and at least one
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

// Lets into heightEdit only what the key filter passes, typed or pasted.
class KeyFilterValidator final : public QValidator {
 public:
  KeyFilterValidator(bool (*pass)(QChar), QObject* parent) : QValidator(parent), m_pass(pass) {}
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (!m_pass(c)) return Invalid;
    return Acceptable;
  }

 private:
  bool (*m_pass)(QChar);
};

}  // namespace

CardDialog::CardDialog(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_session(session), m_frontEnd(frontEnd) {
  setObjectName("frmInvoiceType_SetGruop");
  setWindowIcon(ProgramIcon());

  settingsPanel = new QWidget(this);
  settingsPanel->setObjectName("settingsPanel");
  QWidget** panels[4] = {&topOfFormPanel, &heightPanel, &leftMarginPanel, &copyModePanel};
  QLabel** names[4] = {&topOfFormLabel, &heightLabel, &leftMarginLabel, &copyModeLabel};
  for (int k = 0; k < 4; ++k) {
    *panels[k] = new QWidget(settingsPanel);
    (*panels[k])->setObjectName(QString("itemPanels%1").arg(k + 1));
    *names[k] = new QLabel(*panels[k]);
    (*names[k])->setObjectName(QString("nameLabels%1").arg(k + 1));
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
  topOfFormList = makeList(topOfFormPanel, "topOfFormList");
  leftMarginList = makeList(leftMarginPanel, "leftMarginList");
  copyModeList = makeList(copyModePanel, "copyModeList");

  heightEdit = new QLineEdit(heightPanel);
  heightEdit->setObjectName("heightEdit");
  heightEdit->setValidator(new KeyFilterValidator(&CardDialog::HeightKeyAllowed, heightEdit));
  mmLabel = new QLabel(heightPanel);
  mmLabel->setObjectName("mmLabel");
  mmLabel->setTextFormat(Qt::PlainText);
  detectButton = NewDialogButton(heightPanel, "detectButton");
  readButton = NewDialogButton(this, "readButton");
  readButton->hide();

  NewNoteFrame(this, noteGroup, noteLabel);

  buttonPanel = new QWidget(this);
  buttonPanel->setObjectName("buttonPanel");
  setButton = NewDialogButton(buttonPanel, "setButton");
  cancelButton = NewDialogButton(buttonPanel, "cancelButton");

  connect(readButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onReadClicked(); }); });
  connect(detectButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onDetectClicked(); }); });
  connect(setButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onSetClicked(); }); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onCancelClicked(); }); });

  SetUp();
}

void CardDialog::SetUp() {
  topOfFormLabel->setText(Q(g_GlobalString.Group64_Name1));
  heightLabel->setText(Q(g_GlobalString.Group64_Name2));
  leftMarginLabel->setText(Q(g_GlobalString.Group64_Name3));
  copyModeLabel->setText(Q(g_GlobalString.Group64_Name4));
  detectButton->setText(Q(g_GlobalString.Group64_btnDetect));
  mmLabel->setText(" mm");
  noteGroup->setTitle(Q(g_GlobalString.ParametersNoteTitle));
  noteLabel->setText(Q(g_GlobalString.Group64_Info));
  setButton->setText(Q(g_GlobalString.ParametersBtnSet));
  cancelButton->setText(Q(g_GlobalString.ParametersBtnCancel));
  FitSize();
}

void CardDialog::UseLayoutWithHeight(bool withHeight) {
  m_layout = withHeight ? kWithHeight : kWithoutHeight;
  heightPanel->setVisible(withHeight);
  FitSize();
}

int CardDialog::PanelLeft(int k) const {
  // Design places, each panel further right by what the panels before it
  // grew; the item dialog's layouts close the panels up with a gap of 5.
  const int grown = m_panelWidth - kPanelWidth;
  if (m_layout == kDesignLayout || k < 2) return kPanelLeft[k] + k * grown;
  const int left3 = (m_layout == kWithHeight ? PanelLeft(1) : PanelLeft(0)) + m_panelWidth + kGap;
  return k == 2 ? left3 : left3 + m_panelWidth + kGap;
}

bool CardDialog::WithHeight() const {
  // The layout, not whether the dialog is on screen at the moment.
  return !heightPanel->isHidden();
}

int CardDialog::ButtonWidth() const {
  return std::max({75, setButton->sizeHint().width(), cancelButton->sizeHint().width()});
}

void CardDialog::FitSize() {
  // Lists as wide as their widest entry needs (once filled), panels wider
  // where the lists need it.
  m_listWidth = kListWidth;
  for (QListWidget* list : {topOfFormList, leftMarginList, copyModeList}) m_listWidth = std::max(m_listWidth, NeededListWidth(list, kListHeight));
  m_panelWidth = std::max(kPanelWidth, kNameLeft + m_listWidth + 2);
  const int grown = m_panelWidth - kPanelWidth;
  // The left margin and copy mode lists show all their entries at once;
  // a taller font would otherwise leave the last one half hidden.
  m_listExtra = 0;
  for (QListWidget* list : {leftMarginList, copyModeList})
    if (list->count() > 0)
      m_listExtra = std::max(m_listExtra,
                              list->count() * list->sizeHintForRow(0) + 2 * list->frameWidth() - kListHeight);

  const QLabel* names[4] = {topOfFormLabel, heightLabel, leftMarginLabel, copyModeLabel};
  m_rowExtra = 0;
  for (const QLabel* name : names) {
    if (name->parentWidget()->isHidden()) continue;  // the height panel of the layout without it
    m_rowExtra = std::max(m_rowExtra, kNameTop + name->heightForWidth(kNameWidth + grown) - kListTop);
  }
  // The height panel: edit, then the button below it, within the list's room.
  const int editHeight = std::max(22, heightEdit->sizeHint().height());
  const int detectHeight = std::max(25, detectButton->sizeHint().height());
  m_rowExtra = std::max(m_rowExtra, editHeight + 8 + detectHeight - kListHeight);

  // 710 with the height panel and 710 less that panel without it (the item
  // dialog's layouts); the design width before it chose one.
  int width = kDesignWidth + 4 * grown;
  if (m_layout == kWithHeight) width = kLayoutWidth + 4 * grown;
  if (m_layout == kWithoutHeight) width = kLayoutWidth + 4 * grown - m_panelWidth;
  width = std::max(width, 2 * ButtonWidth() + 20);
  const QFontMetrics boldMetrics(noteGroup->font());
  const int noteText = noteLabel->heightForWidth(width - 32);
  m_noteHeight = std::max(kNoteHeight, boldMetrics.height() + 6 + noteText + 12);
  setFixedSize(width, kTopHeight + m_rowExtra + m_listExtra + m_noteHeight + kBottomHeight);
  ArrangeControls();
}

void CardDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

void CardDialog::ArrangeControls() {
  const int w = width();
  const int h = height();
  const int extra = m_rowExtra;
  const int tall = m_listExtra;
  settingsPanel->setGeometry(0, 0, w, kTopHeight + extra + tall);
  QWidget* panels[4] = {topOfFormPanel, heightPanel, leftMarginPanel, copyModePanel};
  QLabel* names[4] = {topOfFormLabel, heightLabel, leftMarginLabel, copyModeLabel};
  for (int k = 0; k < 4; ++k) {
    panels[k]->setGeometry(PanelLeft(k), kPanelTop, m_panelWidth, kPanelHeight + extra + tall);
    names[k]->setGeometry(kNameLeft, kNameTop, kNameWidth + m_panelWidth - kPanelWidth, kListTop - kNameTop + extra);
  }
  for (QListWidget* list : {topOfFormList, leftMarginList, copyModeList})
    list->setGeometry(kNameLeft, kListTop + extra, m_listWidth, kListHeight + tall);

  const int editHeight = std::max(22, heightEdit->sizeHint().height());
  heightEdit->setGeometry(kNameLeft, kListTop + extra, kEditWidth, editHeight);
  mmLabel->setGeometry(kNameLeft + kEditWidth + 2, kListTop + extra, mmLabel->sizeHint().width(), editHeight);
  const int detectWidth = std::min(m_listWidth, std::max(100, detectButton->sizeHint().width()));
  const int detectHeight = std::max(25, detectButton->sizeHint().height());
  detectButton->setGeometry(kNameLeft, kListTop + extra + editHeight + 8, detectWidth, detectHeight);

  noteGroup->setGeometry(8, kTopHeight + extra + tall, w - 16, m_noteHeight - 4);
  const int titleHeight = QFontMetrics(noteGroup->font()).height() + 6;
  noteLabel->setGeometry(8, titleHeight, noteGroup->width() - 16, noteGroup->height() - titleHeight - 4);

  buttonPanel->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  const int bw = ButtonWidth();
  const int bh = std::max(25, setButton->sizeHint().height());
  const int by = std::max(0, (kBottomHeight - bh) / 2);
  cancelButton->setGeometry(w - 8 - bw, by, bw, bh);
  setButton->setGeometry(w - 14 - 2 * bw, by, bw, bh);
}

void CardDialog::CentreOnOwner() {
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

void CardDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  Guarded(m_frontEnd, [&] { PrepareOnShow(); });
}

void CardDialog::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, cancelButton)) QDialog::keyPressEvent(event);
}

void CardDialog::PrepareOnShow() {
  const std::string& inch = g_GlobalString.Inch;
  topOfFormList->clear();
  for (int v = kTofMin; v <= kTofMax; ++v)
    topOfFormList->addItem(Q(std::to_string(v) + "/60 " + inch + " (" + MmText(v / 60.0 * 25.4) + "mm)"));
  leftMarginList->clear();
  for (int v = 0; v <= 5; ++v)
    leftMarginList->addItem(Q(std::to_string(v) + "/10 " + inch + " (" + MmText(v / 10.0 * 25.4) + "mm)"));
  copyModeList->clear();
  copyModeList->addItem(Q(g_GlobalString.Auto));
  for (int k = 1; k <= 7; ++k) copyModeList->addItem(Q(std::to_string(k) + g_GlobalString.Layer));
  FitSize();
  CentreOnOwner();
  onReadClicked();
}

void CardDialog::onReadClicked() {
  const bool withHeight = WithHeight();
  auto card = std::make_shared<std::optional<CardSettings>>();
  RunJob(
      this, m_frontEnd,
      [&session = m_session, card, withHeight] {
        *card = session.ReadCardSettings(withHeight);
        return card->has_value();
      },
      [this, card, withHeight](bool) {
        if (!*card) return;
        const CardSettings& read = **card;
        if (read.topOfForm) SelectRow(topOfFormList, *read.topOfForm - kTofMin);
        if (read.leftMargin) SelectRow(leftMarginList, *read.leftMargin);
        if (read.copyMode) SelectRow(copyModeList, *read.copyMode == kCardCopyModeAuto ? 0 : *read.copyMode + 1);
        if (withHeight && read.passbookHeight) heightEdit->setText(HeightText(CardHeightMm(*read.passbookHeight)));
      },
      {.waitingWindow = false});
}

void CardDialog::onDetectClicked() {
  detectButton->setToolTip(QString());
  if (!m_frontEnd.AskOkCancel(g_GlobalString.HintTitle, g_GlobalString.PutTheCard)) return;
  heightEdit->clear();
  RunJob(
      this, m_frontEnd, [&session = m_session] { return session.StartCardMeasurement(); },
      [this](bool started) {
        if (!started) return;
        // The printer measures meanwhile; the user waits in a modal window
        // that closes itself.
        {
          std::unique_ptr<WaitingWindow> waiting(new WaitingWindow(m_frontEnd, this));
          waitingWindow = waiting.get();
          waiting->closeTimer->setInterval(8000);
          waiting->exec();
          waitingWindow = nullptr;
        }
        auto raw = std::make_shared<std::optional<int>>();
        RunJob(
            this, m_frontEnd,
            [&session = m_session, raw] {
              *raw = session.ReadMeasuredHeight();
              return raw->has_value();
            },
            [this, raw](bool) {
              if (!*raw) return;
              detectButton->setToolTip(QString::number(**raw, 16));
              heightEdit->setText(HeightText(CardHeightMm(**raw)));
            },
            {.waitingWindow = false});
      },
      {.waitingWindow = false});
}

bool CardDialog::HeightKeyAllowed(QChar key) {
  return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('.') || key == QLatin1Char('\b');
}

std::optional<CardChoices> CardDialog::Choices() {
  CardChoices choices;
  if (const int tof = SelectedRow(topOfFormList); tof >= 0) choices.topOfForm = tof + kTofMin;
  if (WithHeight()) {
    double number = 0;
    if (!ParseHeight(heightEdit->text(), number) || number > std::numeric_limits<float>::max()) {
      m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.ErrorTitle, g_GlobalString.PaperLengthInvalid);
      heightEdit->setFocus();
      return std::nullopt;
    }
    choices.passbookHeightMm = number;
  }
  if (const int margin = SelectedRow(leftMarginList); margin >= 0) choices.leftMargin = margin;
  if (const int copy = SelectedRow(copyModeList); copy >= 0) choices.copyMode = copy == 0 ? kCardCopyModeAuto : copy - 1;
  return choices;
}

std::vector<std::uint8_t> CardDialog::SetCommandBytes() {
  const std::optional<CardChoices> choices = Choices();
  return choices ? CardSetCommand(*choices) : std::vector<std::uint8_t>();
}

void CardDialog::onSetClicked() {
  const std::optional<CardChoices> choices = Choices();
  if (!choices) return;  // the height was refused; the dialog stays
  // The route as it is now: the settings are read back where it can read.
  // An offline printer is reported by the session as the write finds it.
  const PrinterNow now = FindPrinterNow(m_session);
  auto report = std::make_shared<std::optional<CardWriteReport>>();
  const bool withHeight = WithHeight();
  RunJob(
      this, m_frontEnd,
      [&session = m_session, report, choices = *choices, withHeight] {
        *report = WriteCardChoices(session, choices, withHeight);
        return true;
      },
      [this, report, now](bool) {
        // The dialog closes whatever the write gave. An offline printer has
        // been reported by the session, and one on a route without replies
        // gets nothing; a write that failed on a route that answers, and what
        // went out and was not confirmed, are told.
        if (*report) {
          switch (ResultOf(**report)) {
            case WriteResult::Failed:
              if (now.canRead)
                m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.SetPrinterFail);
              break;
            case WriteResult::Mismatch:
              m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.SetPrinterFail);
              break;
            case WriteResult::NotReadBack:
              m_frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.HintTitle, g_GlobalString.SetPrinterTimeout);
              break;
            default:
              break;
          }
        }
        accept();
      },
      {.waitingWindow = false});
}

void CardDialog::onCancelClicked() { reject(); }

}  // namespace qv::ui
