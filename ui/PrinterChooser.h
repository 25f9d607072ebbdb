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

class PrinterChooser : public QDialog {
  Q_OBJECT
 public:
  PrinterChooser(const std::vector<MenuPrinter>& printers, QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  // The queue chosen; empty until Open was pressed (or an entry
  // double-clicked).
  const std::string& Chosen() const { return m_chosen; }

  QLabel* promptLabel;
  QListWidget* printerList;  // one entry per printer: queue, then its driver
  QPushButton* openButton;      // hidden when no printer is listed
  QPushButton* cancelButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses cancelButton

 private:
  QtFrontEnd& m_frontEnd;
  void onOpenClicked();

  std::vector<MenuPrinter> m_printers;
  std::string m_chosen;
};

}  // namespace qv::ui
