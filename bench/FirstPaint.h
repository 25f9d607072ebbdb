// What the start-up drivers wait for: a window shown on screen and painted
// once, and a guard that ends a driver that hangs (a message box left open,
// a printer that does not answer) instead of letting the benchmark stall.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace qv::bench {

// Sees the window's first paint event.
class TPaintWatch final : public QObject {
 public:
  explicit TPaintWatch(QWidget* window) : m_pWindow(window) { window->installEventFilter(this); }
  ~TPaintWatch() override { m_pWindow->removeEventFilter(this); }
  bool Painted() const { return m_bPainted; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_pWindow && event->type() == QEvent::Paint) m_bPainted = true;
    return false;
  }

 private:
  QWidget* m_pWindow;
  bool m_bPainted = false;
};

// Runs the event loop until `window`, already shown, is exposed and has been
// painted. The paint event of a window comes first in the painting of its
// whole tree, which Qt does in one go and then hands to the screen, so once
// the events that carried it have been processed, the children are painted
// and the picture is out too.
inline void WaitForFirstPaint(QWidget* window, const TPaintWatch& watch) {
  auto shown = [&] {
    const QWindow* handle = window->windowHandle();
    return watch.Painted() && handle && handle->isExposed();
  };
  while (!shown()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The last resort: SIGALRM ends the process after `seconds`, wherever it
// hangs (before the application object exists too).
inline void ArmWatchdog(unsigned seconds) { ::alarm(seconds); }
// Ends the process with status 2 after `seconds` and says why; a timer of
// the application object, so it fires within nested event loops too (a
// modal message box).
inline void ArmEventLoopWatchdog(int seconds, const char* who) {
  QTimer::singleShot(seconds * 1000, qApp, [who] {
    std::fprintf(stderr, "%s: the window was not shown within the time allowed\n", who);
    std::fflush(stderr);
    ::_exit(2);
  });
}

}  // namespace qv::bench
