/*
 * Builds a two-button confirmation dialog from the global strings and records in m_confirmed
 * whether OK was pressed. The constructor creates the controls, then SetUp() fills in the texts
 * and derives the smallest size from what they need in the current font. ArrangeControls() places
 * everything by hand from the current size, at set-up and on each resize. The margins in SetUp()'s
 * sums mirror those in ArrangeControls(), so a change to one needs the other.
 */
#include "SpecialNote.h"

#include "TextTone.h"
#include "UiSupport.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <memory>

namespace qv::ui {

namespace {
constexpr int kMargin = 8;
constexpr int kButtonBar = 40;
}  // namespace

SpecialNote::SpecialNote(QtFrontEnd& frontEnd, QWidget* parent) : QDialog(parent), m_frontEnd(frontEnd) {
  setObjectName("frmWarning");
  setWindowIcon(ProgramIcon());
  warningGroup = new QGroupBox(this);
  warningGroup->setObjectName("warningGroup");
  warningLabel = new QLabel(warningGroup);
  warningLabel->setObjectName("warningLabel");
  // Plain text keeps the eight leading spaces SetUp() puts before the note; rich text would
  // collapse them.
  warningLabel->setTextFormat(Qt::PlainText);
  warningLabel->setWordWrap(true);
  warningLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  audienceGroup = new QGroupBox(this);
  audienceGroup->setObjectName("audienceGroup");
  audienceLabel = new QLabel(audienceGroup);
  audienceLabel->setObjectName("audienceLabel");
  audienceLabel->setTextFormat(Qt::PlainText);
  SetTextTone(audienceLabel, TextTone::Accent);
  audienceLabel->setWordWrap(true);
  okButton = new QPushButton(this);
  okButton->setObjectName("okButton");
  okButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  okButton->setDefault(true);
  okButton->setAutoDefault(true);
  cancelButton = new QPushButton(this);
  cancelButton->setObjectName("cancelButton");
  cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  cancelButton->setAutoDefault(false);
  connect(okButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onOkClicked(); }); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onCancelClicked(); }); });
  setTabOrder(okButton, cancelButton);
  SetUp();
}

void SpecialNote::SetUp() {
  // Of the methods here only onOkClicked() sets this to true, so closing the dialog by its frame
  // counts as not confirmed.
  m_confirmed = false;
  setWindowTitle(Q(g_GlobalString.SpecialNoteTitle));
  warningLabel->setText(QString(8, QLatin1Char(' ')) + Q(g_GlobalString.SpecialNote));
  if (!g_GlobalString.OnlyForTechnical.empty()) {
    audienceLabel->setText(Q(g_GlobalString.OnlyForTechnical));
  } else {
    audienceLabel->hide();
    // The sums below ask isHidden(), not isVisible(): before the dialog is shown no child is
    // visible, but only these two are hidden.
    audienceGroup->hide();
  }
  okButton->setText(Q(g_GlobalString.ParametersBtnOK));
  cancelButton->setText(Q(g_GlobalString.ParametersBtnCancel));
  // Design client area 323 x 193, without the technicians' frame when it is
  // hidden; taller when the note needs more lines in the desktop's font.
  // Wider where the technicians' line would otherwise wrap.
  const int width = std::max(323, std::min(480, audienceLabel->fontMetrics().horizontalAdvance(audienceLabel->text()) + 2 * kMargin + 24));
  // The label's width in ArrangeControls(): the group's side margins and 8 pixels on each side
  // within it, so 291 at the width of 323.
  const int inner = width - 2 * kMargin - 16;
  const int noteHeight = warningLabel->heightForWidth(inner) + 28;
  const int techHeight = audienceGroup->isHidden() ? 0 : audienceLabel->heightForWidth(inner) + 28;
  const int audienceHeight = std::max(40, techHeight);
  // With the least audience height of 40 this is 193 - 40 - 40 - 16 = 97, and the total comes back
  // to 193. With the group hidden, its 40 is taken off again below, giving 153.
  const int designNote = 193 - kButtonBar - audienceHeight - 2 * kMargin;
  int height = std::max(193, kMargin + std::max(noteHeight, designNote) + kMargin + audienceHeight + kButtonBar);
  if (audienceGroup->isHidden()) height -= audienceHeight;
  // ArrangeControls() reads the audience height back from the group, so it must be set before the
  // first layout.
  audienceGroup->resize(width - 2 * kMargin, audienceHeight);
  resize(width, height);
  setMinimumSize(width, height);
  // A dialog not yet shown gets its resize event only on showing, so the controls are placed here
  // too.
  ArrangeControls();
}

void SpecialNote::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

// Works upwards from the buttons; extra height goes to the warning group. At a height of 193 with
// an audience height of 40, the buttons start at 159, the audience group at 109, and the warning
// group spans 8 to 107.
void SpecialNote::ArrangeControls() {
  const int w = width();
  const int h = height();
  const int buttonsTop = h - kButtonBar + 6;
  const int audienceHeight = audienceGroup->isHidden() ? 0 : audienceGroup->height();
  const int grp2Top = buttonsTop - 6 - audienceHeight - (audienceGroup->isHidden() ? 0 : kMargin / 2);
  warningGroup->setGeometry(kMargin, kMargin, w - 2 * kMargin, grp2Top - kMargin - (audienceGroup->isHidden() ? 0 : 2));
  warningLabel->setGeometry(8, 20, warningGroup->width() - 16, warningGroup->height() - 26);
  if (!audienceGroup->isHidden()) {
    audienceGroup->setGeometry(kMargin, grp2Top, w - 2 * kMargin, audienceHeight);
    audienceLabel->setGeometry(8, 18, audienceGroup->width() - 16, audienceHeight - 22);
  }
  // Both buttons take the wider one's width, so a long translated caption still fits.
  const int bw = std::max({90, okButton->sizeHint().width(), cancelButton->sizeHint().width()});
  const int bh = std::max(26, okButton->sizeHint().height());
  cancelButton->setGeometry(w - kMargin - bw, buttonsTop, bw, bh);
  okButton->setGeometry(w - 2 * kMargin - 2 * bw, buttonsTop, bw, bh);
}

void SpecialNote::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, cancelButton)) QDialog::keyPressEvent(event);
}

void SpecialNote::onOkClicked() {
  // Set before accept(), whose signals may lead to code that reads it.
  m_confirmed = true;
  accept();
}

void SpecialNote::onCancelClicked() {
  m_confirmed = false;
  reject();
}

}  // namespace qv::ui
