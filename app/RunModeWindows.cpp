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

}  // namespace

int TRunModeWindows::RunItemDialogs(PrinterSession& session, std::int32_t itemIndex) {
  QApplication::setQuitOnLastWindowClosed(false);
  RunState state;
  state.startPage = kPageBaseItemDialog;
  state.page = kPageBaseItemDialog;
  state.currentItem = itemIndex;
  auto item = std::make_unique<TfrmSetItem>(session, m_frontEnd, state);
  item->GroupDialog();
  item->CardDialog();
  QObject::connect(item.get(), &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  BringToFront(item.get());
  TAboutBox about;
  // Closed while it was being shown (a failed read cannot close it, but an
  // error in the handlers might): nothing left to wait for.
  if (!item->isVisible()) return 0;
  return QApplication::exec();
}

int TRunModeWindows::RunMainWindow(PrinterSession& session, std::uint8_t startPage) {
  QApplication::setQuitOnLastWindowClosed(false);
  RunState state;
  state.startPage = startPage;
  state.page = startPage;
  state.optionsFile = m_optionsFile;
  auto main = std::make_unique<TfrmMainView2>(session, m_frontEnd, state);
  main->SpecialNote();
  QObject::connect(main.get(), &TfrmMainView2::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  BringToFront(main.get());
  TAboutBox about;
  return QApplication::exec();
}

bool TRunModeWindows::ChoosePrinter(const std::vector<TMenuPrinter>& printers, std::string& chosen) {
  TfrmChooser chooser(printers, m_frontEnd);
  chooser.raise();
  if (chooser.exec() != QDialog::Accepted || chooser.Chosen().empty()) return false;
  chosen = chooser.Chosen();
  return true;
}

}  // namespace qv::ui
