#include "RunModeWindows.h"

#include "PrinterChooser.h"
#include "MainWindow.h"
#include "ItemDialog.h"
#include "SessionJob.h"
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

int RunModeWindows::RunItemDialogs(PrinterSession& session, std::int32_t itemIndex) {
  QApplication::setQuitOnLastWindowClosed(false);
  RunState state;
  state.startPage = kPageBaseItemDialog;
  state.page = kPageBaseItemDialog;
  state.currentItem = itemIndex;
  auto item = std::make_unique<ItemDialog>(session, m_frontEnd, state);
  QObject::connect(item.get(), &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  BringToFront(item.get());
  // Closed while it was being shown (a failed read cannot close it, but an
  // error in the handlers might): nothing left to wait for.
  if (!item->isVisible()) return 0;
  return QApplication::exec();
}

int RunModeWindows::RunMainWindow(PrinterSession& session, std::uint8_t startPage) {
  QApplication::setQuitOnLastWindowClosed(false);
  RunState state;
  state.startPage = startPage;
  state.page = startPage;
  state.optionsFile = m_optionsFile;
  auto main = std::make_unique<MainWindow>(session, m_frontEnd, state);
  QObject::connect(main.get(), &MainWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // The window comes up once its first page shows the printer's values.
  if (main->PageShown()) {
    BringToFront(main.get());
  } else {
    MainWindow* window = main.get();
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(window, &MainWindow::pageShown, window, [window, once] {
      QObject::disconnect(*once);
      BringToFront(window);
    });
  }
  return QApplication::exec();
}

void RunModeWindows::RunBeforeWindows(const std::function<void()>& work) {
  // No window exists yet: the program's event loop runs just for this job.
  auto* job = new SessionJob(nullptr, m_frontEnd,
                             [&work] {
                               work();
                               return true;
                             },
                             {.waitingWindow = false});
  QObject::connect(job, &SessionJob::result, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  job->start();
  QApplication::exec();
}

bool RunModeWindows::ChoosePrinter(const std::vector<MenuPrinter>& printers, std::string& chosen) {
  PrinterChooser chooser(printers, m_frontEnd);
  chooser.raise();
  if (chooser.exec() != QDialog::Accepted || chooser.Chosen().empty()) return false;
  chosen = chooser.Chosen();
  return true;
}

}  // namespace qv::ui
