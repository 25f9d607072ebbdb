// The interactive run modes: which windows start-up creates and how the
// program ends with them.
#pragma once

#include "StartUp.h"

namespace qv::ui {

class TRunModeWindows final : public IRunModeWindows {
 public:
  // The item dialog for g_iCurrentItem as the program's main window, the
  // group and card dialogs beside it, then the about box; the program ends
  // when the item dialog closes.
  int RunItemDialogs() override;
  // The main window, the special note, then the about box; the program ends
  // when the main window closes.
  int RunMainWindow() override;
  // The chooser (TfrmChooser), modal, before any other window.
  bool ChoosePrinter(const std::vector<TMenuPrinter>& printers, std::string& chosen) override;
};

}  // namespace qv::ui
