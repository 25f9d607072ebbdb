// The about box: the program's picture, name, version and licence. Start-up
// creates it in every run mode; its window owns the error messages of
// start-up.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace qv::ui {

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* License;
  QPushButton* OKButton;
};

}  // namespace qv::ui
