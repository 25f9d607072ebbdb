// The waiting window: stays on top with a row of moving dots while the
// printer is read or written, and hides itself after tmrClose's interval
// (20 s) even when the work goes on.
#pragma once

#include "QtFrontEnd.h"

#include <QDialog>

class QLabel;
class QTimer;

namespace qv::ui {

class TfrmWaiting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWaiting(QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  QLabel* lblWaiting;
  QLabel* lblDot;
  QTimer* tmrWaiting;
  QTimer* tmrClose;

  int WaitingDots() const { return m_nWaitingDot; }

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void tmrWaitingTimer();
  void tmrCloseTimer();

  QtFrontEnd& m_frontEnd;
  int m_nWaitingDot = 0;
};

// A waiting window around a read: shown (not modally) on construction;
// Succeeded() keeps it up about half a second longer while the windows keep
// painting; hidden and destroyed with the object.
class TWaitingAround {
 public:
  explicit TWaitingAround(QtFrontEnd& frontEnd);
  ~TWaitingAround();
  TWaitingAround(const TWaitingAround&) = delete;
  TWaitingAround& operator=(const TWaitingAround&) = delete;
  void Succeeded();

 private:
  TfrmWaiting* m_pWindow;
};

}  // namespace qv::ui
