// The special note: shown before the advanced page opens; records whether
// the user confirmed it.
#pragma once

#include "QtFrontEnd.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class TfrmWarning : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWarning(QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  QPushButton* btnOK;
  QPushButton* btnCancel;
  QGroupBox* grp1;
  QLabel* lblTitle;
  QGroupBox* grp2;
  QLabel* lblTitle2;

  bool m_bAffirm = false;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses btnCancel

 private:
  QtFrontEnd& m_frontEnd;
  void FormCreate();
  void btnOKClick();
  void btnCancelClick();
  void ArrangeControls();
};

// The one special-note window of the program (start-up creates it right
// after the main window).

}  // namespace qv::ui
