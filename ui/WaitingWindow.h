// The waiting window: stays on top with a row of moving dots while the
// printer is read or written, and hides itself after closeTimer's interval
// (20 s) even when the work goes on.
#pragma once

#include "QtFrontEnd.h"

#include <QDialog>

class QLabel;
class QTimer;

namespace qv::ui {

class WaitingWindow : public QDialog {
  Q_OBJECT
 public:
  explicit WaitingWindow(QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  QLabel* waitingLabel;
  QLabel* dotLabel;
  QTimer* dotTimer;
  QTimer* closeTimer;

  int WaitingDots() const { return m_dot; }

 protected:
  void showEvent(QShowEvent* event) override;  // PrepareOnShow
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetUp();
  void onDotTimer();
  void onCloseTimer();

  QtFrontEnd& m_frontEnd;
  int m_dot = 0;
};

}  // namespace qv::ui
