/*
 * Builds a two-button note dialog whose answer is left in m_bAffirm. FormCreate fills in the
 * texts, hides the second frame when it has nothing to say and works out the smallest size that
 * fits; ArrangeControls then places everything, again after each resize. Escape goes through
 * btnCancel, so it takes the same path as a click.
 */
#include "TfrmWarning.h"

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

TfrmWarning::TfrmWarning(QtFrontEnd& frontEnd, QWidget* parent) : QDialog(parent), m_frontEnd(frontEnd) {
  setObjectName("frmWarning");
  setWindowIcon(ProgramIcon());
  grp1 = new QGroupBox(this);
  grp1->setObjectName("grp1");
  lblTitle = new QLabel(grp1);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setWordWrap(true);
  lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grp2 = new QGroupBox(this);
  grp2->setObjectName("grp2");
  lblTitle2 = new QLabel(grp2);
  lblTitle2->setObjectName("lblTitle2");
  lblTitle2->setStyleSheet("color: blue");
  lblTitle2->setWordWrap(true);
  btnOK = new QPushButton(this);
  btnOK->setObjectName("btnOK");
  btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  btnOK->setDefault(true);
  btnOK->setAutoDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  // Enter therefore presses btnOK even while btnCancel has the focus; Space still presses
  // btnCancel.
  btnCancel->setAutoDefault(false);
  connect(btnOK, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnOKClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnCancelClick(); }); });
  setTabOrder(btnOK, btnCancel);
  FormCreate();
}

void TfrmWarning::FormCreate() {
  m_bAffirm = false;
  setWindowTitle(Q(g_GlobalString.SpecialNoteTitle));
  // Eight spaces indent the note's first line.
  lblTitle->setText(QString(8, QLatin1Char(' ')) + Q(g_GlobalString.SpecialNote));
  if (!g_GlobalString.OnlyForTechnical.empty()) {
    lblTitle2->setText(Q(g_GlobalString.OnlyForTechnical));
  } else {
    lblTitle2->hide();
    grp2->hide();
  }
  btnOK->setText(Q(g_GlobalString.ParametersBtnOK));
  btnCancel->setText(Q(g_GlobalString.ParametersBtnCancel));
  // Design client area 323 x 193, without the technicians' frame when it is
  // hidden; taller when the note needs more lines in the desktop's font.
  // Wider where the technicians' line would otherwise wrap.
  const int width = std::max(323, std::min(480, lblTitle2->fontMetrics().horizontalAdvance(lblTitle2->text()) + 2 * kMargin + 24));
  // The width ArrangeControls gives both labels, 291 for a window of 323; the heights below hold
  // only while the two agree.
  const int inner = width - 2 * kMargin - 16;
  const int noteHeight = lblTitle->heightForWidth(inner) + 28;
  const int techHeight = grp2->isHidden() ? 0 : lblTitle2->heightForWidth(inner) + 28;
  const int grp2Height = std::max(40, techHeight);
  const int designNote = 193 - kButtonBar - grp2Height - 2 * kMargin;
  // With a 40 pixel second frame, a short note gives 8 + 97 + 8 + 40 + 40 = 193 and a note of 150
  // gives 246. Hiding the frame takes its 40 off again, leaving 153 or 206.
  int height = std::max(193, kMargin + std::max(noteHeight, designNote) + kMargin + grp2Height + kButtonBar);
  if (grp2->isHidden()) height -= grp2Height;
  // Must come before ArrangeControls, which reads the frame's height back from the widget.
  grp2->resize(width - 2 * kMargin, grp2Height);
  resize(width, height);
  setMinimumSize(width, height);
  // Called directly because a window not yet visible gets its resize event only when it is about
  // to be shown.
  ArrangeControls();
}

void TfrmWarning::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

void TfrmWarning::ArrangeControls() {
  const int w = width();
  const int h = height();
  const int buttonsTop = h - kButtonBar + 6;
  const int grp2Height = grp2->isHidden() ? 0 : grp2->height();
  // The second frame keeps its height and sits above the button bar, so extra window height goes
  // to the note. At height 193 it starts at 109 and the note's frame gets 99.
  const int grp2Top = buttonsTop - 6 - grp2Height - (grp2->isHidden() ? 0 : kMargin / 2);
  grp1->setGeometry(kMargin, kMargin, w - 2 * kMargin, grp2Top - kMargin - (grp2->isHidden() ? 0 : 2));
  lblTitle->setGeometry(8, 20, grp1->width() - 16, grp1->height() - 26);
  if (!grp2->isHidden()) {
    grp2->setGeometry(kMargin, grp2Top, w - 2 * kMargin, grp2Height);
    lblTitle2->setGeometry(8, 18, grp2->width() - 16, grp2Height - 22);
  }
  // Both buttons share the wider one's width. At 90 in a window of 323, btnOK starts at 127 and
  // btnCancel at 225, 8 apart.
  const int bw = std::max({90, btnOK->sizeHint().width(), btnCancel->sizeHint().width()});
  const int bh = std::max(26, btnOK->sizeHint().height());
  btnCancel->setGeometry(w - kMargin - bw, buttonsTop, bw, bh);
  btnOK->setGeometry(w - 2 * kMargin - 2 * bw, buttonsTop, bw, bh);
}

void TfrmWarning::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, btnCancel)) QDialog::keyPressEvent(event);
}

void TfrmWarning::btnOKClick() {
  // Set before accept() so that the answer is in place when the dialog finishes.
  m_bAffirm = true;
  accept();
}

void TfrmWarning::btnCancelClick() {
  m_bAffirm = false;
  reject();
}

}  // namespace qv::ui
