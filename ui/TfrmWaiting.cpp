/*
 * Builds the waiting dialog and sizes it once from its text, then lets two timers run it: one
 * redraws the dots, the other ends the dialog. Both start when it is shown and stop when it is
 * closed. TWaitingAround ties such a window to a scope, so it goes away however the scope is left.
 */
#include "TfrmWaiting.h"

#include "UiSupport.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace qv::ui {

namespace {
// Ten dot-and-space pairs, 20 characters. The timer takes at most 2 * 6 = 12 of them; a higher dot
// limit must stay within this length.
constexpr char kDots[] = ". . . . . . . . . . ";
}

TfrmWaiting::TfrmWaiting(QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_frontEnd(frontEnd) {
  setObjectName("frmWaiting");
  setCursor(Qt::WaitCursor);
  setWindowIcon(ProgramIcon());
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(12);

  lblWaiting = new QLabel(this);
  lblWaiting->setObjectName("lblWaiting");
  lblWaiting->setFont(bold);
  lblWaiting->setAlignment(Qt::AlignCenter);
  lblWaiting->setWordWrap(true);
  lblDot = new QLabel(this);
  lblDot->setObjectName("lblDot");
  lblDot->setFont(bold);

  tmrWaiting = new QTimer(this);
  tmrWaiting->setObjectName("tmrWaiting");
  tmrWaiting->setInterval(500);
  connect(tmrWaiting, &QTimer::timeout, this, [this] { Guarded(m_frontEnd, [&] { tmrWaitingTimer(); }); });
  tmrClose = new QTimer(this);
  tmrClose->setObjectName("tmrClose");
  tmrClose->setInterval(20000);
  tmrClose->setSingleShot(true);
  connect(tmrClose, &QTimer::timeout, this, [this] { Guarded(m_frontEnd, [&] { tmrCloseTimer(); }); });

  FormCreate();
}

void TfrmWaiting::FormCreate() {
  m_nWaitingDot = 0;
  lblWaiting->setText(Q(g_GlobalString.WaitingForPrinterRW));
  setWindowTitle(Q(g_GlobalString.ReadingPrinter));
  // Least width, 354 in English. A text 400 pixels wide gives 432; one of 600 stops at 560 and
  // wraps.
  int width = 334;
  if (g_GlobalString.Language == plEN) width += 20;
  // Wider where the desktop's font needs it to keep the text on one line.
  width = std::max(width, std::min(560, lblWaiting->fontMetrics().horizontalAdvance(lblWaiting->text()) + 32));
  // The text is centred across the window and wraps when it is longer.
  const int textHeight = std::max(30, lblWaiting->heightForWidth(width - 16));
  lblWaiting->setGeometry(8, 32, width - 16, textHeight);
  lblDot->setGeometry(width / 2, 32 + textHeight + 8, width / 2 - 8, lblDot->sizeHint().height());
  setFixedSize(width, std::max(135, 32 + textHeight + 8 + lblDot->sizeHint().height() + 24));
}

void TfrmWaiting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Starting a running timer restarts it, so each showing gets its full closing interval.
  tmrWaiting->start();
  tmrClose->start();
}

void TfrmWaiting::closeEvent(QCloseEvent* event) {
  tmrWaiting->stop();
  tmrClose->stop();
  QDialog::closeEvent(event);
}

void TfrmWaiting::tmrWaitingTimer() {
  ++m_nWaitingDot;
  // Seven steps from 0 to 6, then empty again; step 3 shows the first six characters, three dots.
  if (m_nWaitingDot > 6) m_nWaitingDot = 0;
  lblDot->setText(QString::fromLatin1(kDots, 2 * m_nWaitingDot));
}

void TfrmWaiting::tmrCloseTimer() {
  // Ends a modal showing; a window shown without waiting is hidden.
  tmrWaiting->stop();
  done(QDialog::Accepted);
}

TWaitingAround::TWaitingAround(QtFrontEnd& frontEnd) : m_pWindow(new TfrmWaiting(frontEnd)) {
  m_pWindow->show();
  // Lets the window paint before the caller's work occupies this thread.
  QCoreApplication::processEvents();
}

TWaitingAround::~TWaitingAround() {
  m_pWindow->hide();
  // The window was created without a parent, so this object must delete it; its timers are its
  // children and go with it.
  delete m_pWindow;
}

void TWaitingAround::Succeeded() { LingerAfterRead(); }

}  // namespace qv::ui
