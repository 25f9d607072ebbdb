/*
 * Runs a function on a worker thread while the user-interface thread keeps its event loop going,
 * then brings the outcome back to that thread. start() registers the job with an input filter
 * shared by the whole program and launches the worker, which posts WorkDone() as its last act.
 * WorkDone() joins it, reports an error and, at once or after the linger, calls Finish(). Finish()
 * releases the filter before it emits result, so what follows finds input accepted again unless
 * another job still runs.
 */
#include "SessionJob.h"

#include "UiSupport.h"
#include "WaitingWindow.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace qv::ui {

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// Drops user input to the windows while jobs run; installed on the
// application with the first job, removed with the last.
class InputDrop final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The application's filter also sees events of objects that are not widgets; this check makes
    // the cast below valid.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* top = widget->window();
    // A message box of the work, or one a handler opens meanwhile, answers.
    if (qobject_cast<QMessageBox*>(top)) return false;
    if (IsUserInput(event->type())) return true;
    // Only a close request from the window system is refused; the program's own close() still goes
    // through.
    if (event->type() == QEvent::Close && event->spontaneous()) {
      for (const QPointer<QWidget>& kept : windows)
        if (kept && kept->window() == top) {
          event->ignore();
          return true;
        }
    }
    return false;
  }
  std::vector<QPointer<QWidget>> windows;
};

InputDrop* g_drop = nullptr;  // user-interface thread only
int g_running = 0;

void JobStarted(QWidget* window) {
  if (g_running++ == 0) {
    g_drop = new InputDrop;
    qApp->installEventFilter(g_drop);
  }
  g_drop->windows.emplace_back(window);
}

// Takes out one entry only, so a window with two jobs stays guarded until the second ends. If the
// window is gone, the argument is null and matches an entry that has turned null as well.
void JobEnded(QWidget* window) {
  auto& windows = g_drop->windows;
  for (auto it = windows.begin(); it != windows.end(); ++it)
    if (it->data() == window) {
      windows.erase(it);
      break;
    }
  if (--g_running == 0) {
    qApp->removeEventFilter(g_drop);
    delete g_drop;
    g_drop = nullptr;
  }
}

}  // namespace

SessionJob::SessionJob(QWidget* window, QtFrontEnd& frontEnd, std::function<bool()> work, Options options)
    : m_window(window), m_frontEnd(frontEnd), m_work(std::move(work)), m_options(options) {}

SessionJob::~SessionJob() {
  if (m_thread.joinable()) m_thread.join();
  // Still true only when Finish() has not run, so each started job is counted down once.
  if (m_running) JobEnded(m_window);
  delete m_waiting;
}

int SessionJob::Running() { return g_running; }

void SessionJob::start() {
  if (m_started) return;
  m_started = true;
  m_running = true;
  JobStarted(m_window);
  if (m_options.waitingWindow) {
    m_waiting = new WaitingWindow(m_frontEnd);
    m_waiting->show();
  }
  m_thread = std::thread([this] {
    try {
      m_succeeded = m_work();
    } catch (...) {
      m_error = std::current_exception();
      m_succeeded = false;
    }
    // Queued to the job's own thread, because WorkDone() joins the worker and a thread cannot join
    // itself.
    QMetaObject::invokeMethod(this, [this] { WorkDone(); }, Qt::QueuedConnection);
  });
}

void SessionJob::WorkDone() {
  m_thread.join();
  if (m_error) {
    const std::exception_ptr error = std::exchange(m_error, nullptr);
    Guarded(m_frontEnd, [&] { std::rethrow_exception(error); });
  }
  if (m_succeeded && m_options.lingerOnSuccess && m_waiting) {
    // m_running stays true through the linger, so input is still dropped.
    QTimer::singleShot(kLingerMs, this, [this] { Finish(); });
    return;
  }
  Finish();
}

void SessionJob::Finish() {
  if (m_waiting) {
    m_waiting->hide();
    delete m_waiting;
    m_waiting = nullptr;
  }
  m_running = false;
  JobEnded(m_window);
  emit result(this);
  // Read after the signal, so a handler can still call SetKept(); the deletion is deferred because
  // this method is still running on the job.
  if (!m_kept) deleteLater();
}

SessionJob* RunJob(QWidget* window, QtFrontEnd& frontEnd, std::function<bool()> work,
                   std::function<void(bool)> then, SessionJob::Options options) {
  auto* job = new SessionJob(window, frontEnd, std::move(work), options);
  QtFrontEnd* front = &frontEnd;
  // Nothing follows in a window that has gone meanwhile.
  QObject* context = window ? static_cast<QObject*>(window) : job;
  QObject::connect(job, &SessionJob::result, context, [front, then = std::move(then)](SessionJob* ended) {
    if (then) Guarded(*front, [&] { then(ended->Succeeded()); });
  });
  job->start();
  return job;
}

}  // namespace qv::ui
