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
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(QWidget* window) : m_window(window) { window->installEventFilter(this); }
  ~PaintWatch() override { m_window->removeEventFilter(this); }
  bool Painted() const { return m_painted; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::Paint) m_painted = true;
    return false;
  }

 private:
  QWidget* m_window;
  bool m_painted = false;
};

// Runs the event loop until `window`, already shown, is exposed and has been
// painted. The paint event of a window comes first in the painting of its
// whole tree, which Qt does in one go and then hands to the screen, so once
// the events that carried it have been processed, the children are painted
// and the picture is out too.
inline void WaitForFirstPaint(QWidget* window, const PaintWatch& watch) {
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
