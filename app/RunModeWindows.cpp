#include "RunModeWindows.h"

#include "TAboutBox.h"
#include "TFormSetGroupItem.h"
#include "TfrmInvoiceType_SetGruop.h"
#include "TfrmChooser.h"
#include "TfrmMainView2.h"
#include "TfrmSetItem.h"
#include "TfrmWarning.h"
#include "UiSupport.h"

#include <QApplication>

#include <memory>

namespace qv::ui {

namespace {

void BringToFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

// The windows created with the main window are freed before the
// application object goes.
struct TFreeDialogs {
  ~TFreeDialogs() {
    FreeFormSetGroupItem();
    FreefrmInvoiceType_SetGruop();
    FreefrmWarning();
  }
};

}  // namespace

int TRunModeWindows::RunItemDialogs() {
  TFreeDialogs freeDialogs;
  QApplication::setQuitOnLastWindowClosed(false);
  auto item = std::make_unique<TfrmSetItem>();
  FormSetGroupItem();
  frmInvoiceType_SetGruop();
  QObject::connect(item.get(), &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  BringToFront(item.get());
  TAboutBox about;
  // Closed while it was being shown (a failed read cannot close it, but an
  // error in the handlers might): nothing left to wait for.
  if (!item->isVisible()) return 0;
  return QApplication::exec();
}

int TRunModeWindows::RunMainWindow() {
  TFreeDialogs freeDialogs;
  QApplication::setQuitOnLastWindowClosed(false);
  auto main = std::make_unique<TfrmMainView2>();
  frmWarning();
  QObject::connect(main.get(), &TfrmMainView2::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  BringToFront(main.get());
  TAboutBox about;
  return QApplication::exec();
}

bool TRunModeWindows::ChoosePrinter(const std::vector<TMenuPrinter>& printers, std::string& chosen) {
  TfrmChooser chooser(printers);
  chooser.raise();
  if (chooser.exec() != QDialog::Accepted || chooser.Chosen().empty()) return false;
  chosen = chooser.Chosen();
  return true;
}

}  // namespace qv::ui
