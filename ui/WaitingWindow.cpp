/*
 * Builds a fixed-size dialog with a text and a row of dots, driven by two timers. The constructor
 * creates the labels and timers, then SetUp fills in the texts and derives the geometry from them.
 * Showing the window starts both timers: one advances m_dot and redraws the row, the other ends
 * the showing. The timers need a running event loop, so the dots stand still while its thread is
 * blocked.
 */
#include "WaitingWindow.h"

#include "UiSupport.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

namespace qv::ui {

namespace {
// A dot takes two characters, so the ten pairs here are the upper limit for m_dot in onDotTimer.
constexpr char kDots[] = ". . . . . . . . . . ";
}

WaitingWindow::WaitingWindow(QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_frontEnd(frontEnd) {
  setObjectName("frmWaiting");
  setCursor(Qt::WaitCursor);
  setWindowIcon(ProgramIcon());
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(12);

  waitingLabel = new QLabel(this);
  waitingLabel->setObjectName("waitingLabel");
  waitingLabel->setTextFormat(Qt::PlainText);
  waitingLabel->setFont(bold);
  waitingLabel->setAlignment(Qt::AlignCenter);
  waitingLabel->setWordWrap(true);
  dotLabel = new QLabel(this);
  dotLabel->setObjectName("dotLabel");
  dotLabel->setTextFormat(Qt::PlainText);
  dotLabel->setFont(bold);

  dotTimer = new QTimer(this);
  dotTimer->setObjectName("dotTimer");
  dotTimer->setInterval(500);
  connect(dotTimer, &QTimer::timeout, this, [this] { Guarded(m_frontEnd, [&] { onDotTimer(); }); });
  closeTimer = new QTimer(this);
  closeTimer->setObjectName("closeTimer");
  closeTimer->setInterval(20000);
  closeTimer->setSingleShot(true);
  connect(closeTimer, &QTimer::timeout, this, [this] { Guarded(m_frontEnd, [&] { onCloseTimer(); }); });

  SetUp();
}

void WaitingWindow::SetUp() {
  m_dot = 0;
  waitingLabel->setText(Q(g_GlobalString.WaitingForPrinterRW));
  setWindowTitle(Q(g_GlobalString.ReadingPrinter));
  int width = 334;
  if (g_GlobalString.Language == kEnglish) width += 20;
  // Wider where the desktop's font needs it to keep the text on one line.
  width = std::max(width, std::min(560, waitingLabel->fontMetrics().horizontalAdvance(waitingLabel->text()) + 32));
  // The text is centred across the window and wraps when it is longer.
  const int textHeight = std::max(30, waitingLabel->heightForWidth(width - 16));
  waitingLabel->setGeometry(8, 32, width - 16, textHeight);
  // The row starts at the middle and grows to the right, so dots already shown keep their place.
  dotLabel->setGeometry(width / 2, 32 + textHeight + 8, width / 2 - 8, dotLabel->sizeHint().height());
  setFixedSize(width, std::max(135, 32 + textHeight + 8 + dotLabel->sizeHint().height() + 24));
}

void WaitingWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  dotTimer->start();
  // Starting a running timer restarts it, so a new showing gets the full interval again.
  closeTimer->start();
}

void WaitingWindow::closeEvent(QCloseEvent* event) {
  dotTimer->stop();
  closeTimer->stop();
  QDialog::closeEvent(event);
}

void WaitingWindow::onDotTimer() {
  ++m_dot;
  if (m_dot > 6) m_dot = 0;
  // m_dot runs from 0 to 6, so the row goes from empty to 12 characters: seven steps of 500 ms,
  // 3.5 s a round.
  dotLabel->setText(QString::fromLatin1(kDots, 2 * m_dot));
}

void WaitingWindow::onCloseTimer() {
  // Ends a modal showing; a window shown without waiting is hidden.
  dotTimer->stop();
  done(QDialog::Accepted);
}

}  // namespace qv::ui
