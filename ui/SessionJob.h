// Work on a printer session started from a window, run as a job: start()
// hands the work to a worker thread and returns at once, so the window's
// event loop goes on (windows repaint, timers fire); the job reports its end
// with the signal `result`, on the user-interface thread, and keeps what the
// work gave.
//
// While any job runs, user input to the windows (clicks, keys, the wheel,
// touches) is dropped, not held back: nothing the user does meanwhile starts
// a second exchange or is carried out afterwards. Message boxes the work
// opens through the front end take input as usual, and a window a job works
// for ignores requests to close it. What the user sees does not change: no
// control is disabled by the job itself.
//
// A job may show the waiting window while it runs, and keep it up for the
// linger after a read that succeeded (kLingerMs, by a timer) before it
// reports its end.
#pragma once

#include "QtFrontEnd.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

class QWidget;

namespace qv::ui {

class WaitingWindow;

// After a read that succeeded the waiting window stays up this long.
inline constexpr int kLingerMs = 510;

class SessionJob : public QObject {
  Q_OBJECT
 public:
  struct Options {
    bool waitingWindow = true;     // the waiting window while it runs
    bool lingerOnSuccess = false;  // kept up kLingerMs after work that succeeded
  };
  // `work` runs on the worker thread; its result says whether it succeeded.
  // It must not use `window`: the work goes on to its end even when the
  // window goes away meanwhile (a window is kept open while its job runs,
  // but a program may still delete it). `window` (may be null) is the window
  // the job works for; the job deletes itself once it has ended.
  SessionJob(QWidget* window, QtFrontEnd& frontEnd, std::function<bool()> work, Options options);
  // Waits for the worker when the job is destroyed while it runs.
  ~SessionJob() override;
  SessionJob(const SessionJob&) = delete;
  SessionJob& operator=(const SessionJob&) = delete;

  // Starts the work (once).
  void start();
  bool IsRunning() const { return m_running; }
  // What the work returned (false also when it raised an error, which is
  // shown through the front end).
  bool Succeeded() const { return m_succeeded; }
  // The waiting window while it is up (nullptr otherwise).
  WaitingWindow* Waiting() const { return m_waiting; }

  // Jobs running now, in the whole program.
  static int Running();

 signals:
  // The job has ended (after the linger); emitted once, on the user-interface
  // thread. The job deletes itself later unless kept (SetKept).
  void result(qv::ui::SessionJob* job);

 public:
  // Keeps the job after `result` (its owner deletes it).
  void SetKept(bool kept) { m_kept = kept; }

 private:
  void WorkDone();
  void Finish();

  QPointer<QWidget> m_window;
  QtFrontEnd& m_frontEnd;
  std::function<bool()> m_work;
  Options m_options;
  std::thread m_thread;
  std::exception_ptr m_error;
  bool m_succeeded = false;
  bool m_running = false;
  bool m_started = false;
  bool m_kept = false;
  WaitingWindow* m_waiting = nullptr;
};

// Runs `work` as a job of `window`; `then(succeeded)` runs in the window
// once the job has ended, unless the window has gone (an error it raises is
// shown through the front end). Returns the job, which deletes itself after.
SessionJob* RunJob(QWidget* window, QtFrontEnd& frontEnd, std::function<bool()> work,
                   std::function<void(bool)> then, SessionJob::Options options = {});

}  // namespace qv::ui
