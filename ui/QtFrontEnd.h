// The windows' front end of a printer session: messages as modal message
// boxes, the wait for an exchange as a nested event loop (windows repaint and
// timers fire; user input is held back and delivered after the exchange, so
// no second exchange can start during the first), and the waiting window of
// the menu download. Used on the user-interface thread only.
#pragma once

#include "FrontEnd.h"

#include <string>

namespace qv::ui {

class QtFrontEnd : public IFrontEnd {
 public:
  void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) override;
  void WaitForExchange(PrinterExchange& exchange) override;
  std::unique_ptr<IWaitingWindow> NewWaitingWindow() override;

  // An information question with OK and Cancel; true for OK.
  virtual bool AskOkCancel(const std::string& caption, const std::string& text);

  // True while WaitForExchange runs.
  bool ExchangeInProgress() const { return m_exchangeDepth > 0; }

 private:
  int m_exchangeDepth = 0;
};

}  // namespace qv::ui
