// A front end that keeps what a session tells the user, waits for an
// exchange by blocking, and hands out the waiting window a test gives it.
#pragma once

#include "FrontEnd.h"
#include "PrinterExchange.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class RecordingFrontEnd final : public qv::IFrontEnd {
 public:
  void ShowMessage(qv::MessageKind kind, const std::string& caption, const std::string& text) override {
    kinds.push_back(kind);
    captions.push_back(caption);
    texts.push_back(text);
  }
  void WaitForExchange(qv::PrinterExchange& exchange) override {
    ++waits;
    exchange.WaitUntilFinished();
  }
  std::unique_ptr<qv::IWaitingWindow> NewWaitingWindow() override {
    return newWaitingWindow ? newWaitingWindow() : nullptr;
  }
  void Clear() {
    kinds.clear();
    captions.clear();
    texts.clear();
  }

  std::function<std::unique_ptr<qv::IWaitingWindow>()> newWaitingWindow;
  std::vector<qv::MessageKind> kinds;
  std::vector<std::string> captions, texts;
  int waits = 0;
};

}  // namespace qvtest
