// The printer chooser of "qvsettings --choose" (what the desktop menu entry
// starts): the printer queues whose driver has a menu here, one of which the
// user opens. With none it says how to make such a queue.
#pragma once

#include "QtFrontEnd.h"

#include "DriverSettings.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv::ui {

class TfrmChooser : public QDialog {
  Q_OBJECT
 public:
  TfrmChooser(const std::vector<TMenuPrinter>& printers, QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  // The queue chosen; empty until Open was pressed (or an entry
  // double-clicked).
  const std::string& Chosen() const { return m_strChosen; }

  QLabel* lblPrompt;
  QListWidget* lstPrinters;  // one entry per printer: queue, then its driver
  QPushButton* btnOpen;      // hidden when no printer is listed
  QPushButton* btnCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses btnCancel

 private:
  QtFrontEnd& m_frontEnd;
  void btnOpenClick();

  std::vector<TMenuPrinter> m_Printers;
  std::string m_strChosen;
};

}  // namespace qv::ui
