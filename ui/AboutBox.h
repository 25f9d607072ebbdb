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

 private:
  // Found by their object names: "Panel1", "ProgramIcon", "ProductName",
  // "Version", "License", "OKButton".
  QFrame* m_panel;
  QLabel* m_picture;
  QLabel* m_productName;
  QLabel* m_version;
  QLabel* m_license;
  QPushButton* m_okButton;
};

}  // namespace qv::ui
