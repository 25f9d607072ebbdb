// Start-up of the program up to its main window, timed: does what main()
// does (texts, application object, front end, StartUp() with the
// arguments given), and where the program would enter its event loop with
// the main window, waits for that window to be shown and painted once,
// checks that it shows the printer's values, prints the time since the
// program was started and its peak memory, closes the window and ends.
//
//   QT_QPA_PLATFORM=offscreen ui_start_driver QA-210
//
// Prints one line on standard output, times in milliseconds since the start
// (see StartClock.h), each a moment on the way:
//   ui_start shown_ms=... rss_kib=... main_ms=... strings_ms=... app_ms=...
//            startup_ms=... waiting_ms=... read_ms=... read_end_ms=...
//            waiting_end_ms=... window_ms=... values=N/M clock=...
// main: main() entered (program loaded, libraries linked, static data made);
// strings: texts loaded; app: application object and front end;
// startup: StartUp() has found and loaded the menu and calls for the main
// window; waiting: the waiting window of the page read shown (the main
// window's own menu loaded, the printer's port looked up); read, read_end:
// the wait for the printer exchange begins and ends; waiting_end: the
// waiting window hidden (after the linger of a good read); window: the main
// window made (page laid out, port list filled); shown: the window painted
// on screen. values: value labels with text / items on the page.
// Then the pauses that the start path prescribes, in milliseconds, as the
// code and the menu the main window loaded set them: pause_drain (the
// drain's reads before the page read), pause_after_drain,
// pause_sleep_before_read (the menu's SleepBeforeRead), pause_silence (the
// read-all's silence that ends the reply) and pause_linger (the linger after a read, kLingerMs).
// With QV_BENCH_SMAPS=FILE, /proc/self/smaps is copied into FILE when the
// window is shown, to see what the memory is.
//
// Exit status 0 when the window showed the values, 1 when not (the line is
// printed all the same, with shown_ms=0 when it never showed), 2 when it was
// not shown in time.
#include "FirstPaint.h"
#include "StartClock.h"

#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "StartUp.h"
#include "PrinterExchange.h"
#include "MenuModel.h"
#include "MainWindow.h"
#include "SpecialNote.h"
#include "SessionJob.h"
#include "UiSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QEvent>
#include <QLabel>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "ui_start_driver";

const qv::bench::StartClock* g_pClock = nullptr;

struct Moments {
  double main = 0, strings = 0, app = 0, startup = 0, waiting = 0, read = 0, readEnd = 0, waitingEnd = 0,
         window = 0, shown = 0;
  long rss = 0;
  int filled = 0, items = 0;
  long sleepBeforeRead = -1;  // the menu's, once the main window has loaded it
} g_Moments;

void PrintMoments() {
  const Moments& m = g_Moments;
  using Worker = qv::PrinterExchange;
  std::printf(
      "ui_start shown_ms=%.1f rss_kib=%ld main_ms=%.1f strings_ms=%.1f app_ms=%.1f startup_ms=%.1f "
      "waiting_ms=%.1f read_ms=%.1f read_end_ms=%.1f waiting_end_ms=%.1f window_ms=%.1f "
      "values=%d/%d clock=%s pause_drain=%d pause_after_drain=%d pause_sleep_before_read=%ld pause_silence=%d "
      "pause_linger=%d\n",
      m.shown, m.rss, m.main, m.strings, m.app, m.startup, m.waiting, m.read, m.readEnd, m.waitingEnd, m.window,
      m.filled, m.items, g_pClock->Source(), Worker::kDrainReads * Worker::kDrainReadMs + Worker::kDrainLastReadMs,
      Worker::kDrainPauseMs, m.sleepBeforeRead, Worker::kReadAllSilenceMs,
      qv::ui::kLingerMs);
  std::fflush(stdout);
}

// Sees the waiting window of the page read come and go.
class WaitingWatch final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->objectName() == QLatin1String("frmWaiting")) {
      if (type == QEvent::Show && g_Moments.waiting == 0) g_Moments.waiting = g_pClock->Ms();
      if (type == QEvent::Hide) g_Moments.waitingEnd = g_pClock->Ms();
    }
    return false;
  }
};

// The windows' front end with the wait for the printer exchange timed. A
// message on the way (an error, a failed read) would be a modal box that
// nobody closes here: it goes to standard error instead, and the check of
// the values fails the run.
class TimedFrontEnd final : public qv::ui::QtFrontEnd {
 public:
  void ShowMessageNow(qv::MessageKind, const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s: %s\n", kName, caption.c_str(), text.c_str());
  }
  void WaitForExchange(qv::PrinterExchange& worker) override {
    if (g_Moments.read == 0) g_Moments.read = g_pClock->Ms();
    QtFrontEnd::WaitForExchange(worker);
    g_Moments.readEnd = g_pClock->Ms();
  }
};

// The options file the program itself would read: qvsettings.ini beside it
// (the window reads the one named after the running program otherwise).
std::string ProgramOptionsFile() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("qvsettings.ini") : (self.parent_path() / "qvsettings.ini").string();
}

// The windows of the run mode "main window", as the program's own
// (app/RunModeWindows.cpp) makes them, up to the point where it would enter
// the event loop; then the wait for the first paint instead of the loop.
class TimedWindows final : public qv::IRunModeWindows {
 public:
  explicit TimedWindows(qv::ui::QtFrontEnd& frontEnd) : m_frontEnd(frontEnd) {}
  qv::IFrontEnd& FrontEnd() override { return m_frontEnd; }
  int RunItemDialogs(qv::PrinterSession&, std::int32_t) override {
    std::fprintf(stderr, "%s: times the main window only; give no page code or one that opens it\n", kName);
    return 1;
  }
  bool ChoosePrinter(const std::vector<qv::MenuPrinter>&, std::string&) override { return false; }

  int RunMainWindow(qv::PrinterSession& session, std::uint8_t startPage) override {
    g_Moments.startup = g_pClock->Ms();
    QApplication::setQuitOnLastWindowClosed(false);
    qv::ui::RunState state;
    state.startPage = startPage;
    state.page = startPage;
    state.optionsFile = ProgramOptionsFile();
    auto main = std::make_unique<qv::ui::MainWindow>(session, m_frontEnd, state);
    g_Moments.window = g_pClock->Ms();
    g_Moments.sleepBeforeRead = session.Model().GlobalInfos().SleepBeforeRead;
    // The page is read by a job; the program shows the window once the page
    // shows the values (app/RunModeWindows.cpp).
    if (!main->PageShown()) {
      QEventLoop loop;
      QObject::connect(main.get(), &qv::ui::MainWindow::pageShown, &loop, &QEventLoop::quit);
      loop.exec();
    }
    const qv::bench::PaintWatch watch(main.get());
    main->show();
    main->raise();
    main->activateWindow();
    qv::bench::WaitForFirstPaint(main.get(), watch);
    g_Moments.shown = g_pClock->Ms();
    g_Moments.rss = qv::bench::PeakRssKiB();
    qv::bench::CopySmapsIfAsked();

    // Counted only when the values are really there: the first value label
    // has text, and every item shown has its value.
    for (QLabel* value : main->valueLabels) {
      if (!value->isVisible()) continue;
      ++g_Moments.items;
      if (!value->text().isEmpty()) ++g_Moments.filled;
    }
    const QLabel* first = main->findChild<QLabel*>("lbl012");
    const bool ok = first && first->isVisible() && !first->text().isEmpty() && g_Moments.items > 0 &&
                    g_Moments.filled == g_Moments.items;
    if (first) std::fprintf(stderr, "%s: lbl012 \"%s\"\n", kName, qPrintable(first->text()));
    if (!ok) {
      std::fprintf(stderr, "%s: the main window does not show the printer's values\n", kName);
      g_Moments.shown = 0;
    }
    PrintMoments();
    main->close();
    return ok ? 0 : 1;
  }

 private:
  qv::ui::QtFrontEnd& m_frontEnd;
};

}  // namespace

int main(int argc, char** argv) {
  const qv::bench::StartClock clock;
  g_pClock = &clock;
  g_Moments.main = clock.Ms();
  qv::bench::ArmWatchdog(60);
  try {
    qv::LoadGlobalStrings("RESSTRING");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kName, e.what());
    return 1;
  }
  g_Moments.strings = clock.Ms();
  const std::vector<std::string> args(argv + 1, argv + argc);
  TimedFrontEnd frontEnd;
  qv::ui::Application app(argc, argv);
  app.SetFrontEnd(&frontEnd);
  WaitingWatch waitingWatch;
  app.installEventFilter(&waitingWatch);
  qv::bench::ArmEventLoopWatchdog(30, kName);
  g_Moments.app = clock.Ms();
  TimedWindows windows(frontEnd);
  try {
    const int status = qv::StartUp(args, &windows);
    if (g_Moments.startup == 0) {
      std::fprintf(stderr, "%s: start-up ended before the main window (status %d)\n", kName, status);
      return 1;
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kName, e.what());
    return 1;
  }
}
