// The interactive run modes: which windows start-up creates and how the
// program ends with them.
#pragma once

#include "QtFrontEnd.h"
#include "StartUp.h"

#include <string>
#include <utility>

namespace qv::ui {

class RunModeWindows final : public IRunModeWindows {
 public:
  // The windows speak through `frontEnd` (the application's). The main
  // window reads the program's options from `optionsFile`; empty: the one
  // beside the program.
  explicit RunModeWindows(QtFrontEnd& frontEnd, std::string optionsFile = {})
      : m_frontEnd(frontEnd), m_optionsFile(std::move(optionsFile)) {}

  IFrontEnd& FrontEnd() override { return m_frontEnd; }
  // The item dialog for item `item` of the base page as the program's main
  // window, the group and card dialogs beside it, then the about box; the
  // program ends when the item dialog closes.
  int RunItemDialogs(PrinterSession& session, std::int32_t item) override;
  // The main window, the special note, then the about box; the program ends
  // when the main window closes.
  int RunMainWindow(PrinterSession& session, std::uint8_t startPage) override;
  // The chooser (PrinterChooser), modal, before any other window.
  bool ChoosePrinter(const std::vector<MenuPrinter>& printers, std::string& chosen) override;
  // The work as a job while the application's event loop runs; the loop
  // ends with the job.
  void RunBeforeWindows(const std::function<void()>& work) override;

 private:
  QtFrontEnd& m_frontEnd;
  std::string m_optionsFile;
};

}  // namespace qv::ui
