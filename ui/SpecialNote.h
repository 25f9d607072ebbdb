// The special note: shown before the advanced page opens; records whether
// the user confirmed it.
#pragma once

#include "QtFrontEnd.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class SpecialNote : public QDialog {
  Q_OBJECT
 public:
  explicit SpecialNote(QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  QPushButton* okButton;
  QPushButton* cancelButton;
  QGroupBox* warningGroup;
  QLabel* warningLabel;
  QGroupBox* audienceGroup;
  QLabel* audienceLabel;

  bool m_confirmed = false;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses cancelButton

 private:
  QtFrontEnd& m_frontEnd;
  void SetUp();
  void onOkClicked();
  void onCancelClicked();
  void ArrangeControls();
};

// The one special-note window of the program (start-up creates it right
// after the main window).

}  // namespace qv::ui
