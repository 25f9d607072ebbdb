// The yardstick of ui_start_driver: the start of a minimal Qt Widgets
// program on the same machine. It makes the application object and one
// empty window of the main window's size, shows it, waits until it is shown
// and painted once, prints the time since the program was started and its
// peak memory, and ends.
//
//   QT_QPA_PLATFORM=offscreen qt_start_driver
//
// Prints one line on standard output (times in milliseconds since the start,
// see StartClock.h):
//   qt_start shown_ms=... rss_kib=... main_ms=... app_ms=... clock=...
// QV_BENCH_SMAPS=FILE: as for ui_start_driver.
#include "FirstPaint.h"
#include "StartClock.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  const qv::bench::StartClock clock;
  const double mainMs = clock.Ms();
  qv::bench::ArmWatchdog(60);
  QApplication app(argc, argv);
  qv::bench::ArmEventLoopWatchdog(30, "qt_start_driver");
  const double appMs = clock.Ms();
  QWidget window;
  window.resize(486, 539);
  const qv::bench::PaintWatch watch(&window);
  window.show();
  qv::bench::WaitForFirstPaint(&window, watch);
  const double shownMs = clock.Ms();
  qv::bench::CopySmapsIfAsked();
  std::printf("qt_start shown_ms=%.1f rss_kib=%ld main_ms=%.1f app_ms=%.1f clock=%s\n", shownMs,
              qv::bench::PeakRssKiB(), mainMs, appMs, clock.Source());
  return 0;
}
