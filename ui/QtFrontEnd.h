// The windows' front end of a printer session: messages as modal message
// boxes and the waiting window of the menu download. The session's work runs
// on a job's worker thread (SessionJob): there the wait for an exchange
// simply blocks, and a message or a question is shown on the
// user-interface thread while the worker waits for the answer.
#pragma once

#include "FrontEnd.h"

#include <string>

namespace qv::ui {

class QtFrontEnd : public IFrontEnd {
 public:
  // Shown on the user-interface thread, from whichever thread it is called.
  void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) final;
  void WaitForExchange(PrinterExchange& exchange) override;
  std::unique_ptr<IWaitingWindow> NewWaitingWindow() override;

  // An instruction to confirm with OK or Cancel (an information box); true
  // for OK. Asked on the user-interface thread, from whichever thread it is
  // called.
  bool AskOkCancel(const std::string& caption, const std::string& text);
  // A question whose answer is `action` (the text of its button) or Cancel;
  // true for the action. Also asked on the user-interface thread.
  bool Ask(const std::string& caption, const std::string& text, const std::string& action);

  // True while a job of the windows runs (SessionJob).
  bool ExchangeInProgress() const;

 protected:
  // The message box and the question themselves (user-interface thread).
  virtual void ShowMessageNow(MessageKind kind, const std::string& caption, const std::string& text);
  // `action` empty: the OK/Cancel instruction; else a question box whose
  // buttons are `action` and Cancel.
  virtual bool AskNow(const std::string& caption, const std::string& text, const std::string& action);
};

}  // namespace qv::ui
