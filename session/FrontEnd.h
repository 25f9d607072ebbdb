// What a printer session needs of the program that shows it: a way to tell
// the user something, a way to wait for an exchange with the printer, and the
// waiting window of a menu download. The windows provide one that shows
// message boxes and keeps their event loop running (ui/); the command-line
// tools and the headless run modes use ConsoleFrontEnd.
#pragma once

#include <memory>
#include <string>

namespace qv {

class PrinterExchange;

enum class MessageKind { Information, Warning, Error };

// The waiting window shown while a menu is fetched from the printer.
class IWaitingWindow {
 public:
  virtual ~IWaitingWindow() = default;
  virtual void Show() = 0;       // shown without waiting for it
  virtual void Succeeded() = 0;  // the read succeeded (keep it up a moment)
  virtual void Close() = 0;      // hidden and freed
};

class IFrontEnd {
 public:
  virtual ~IFrontEnd() = default;
  virtual void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) = 0;
  // Returns once `exchange` has finished (it has been started).
  virtual void WaitForExchange(PrinterExchange& exchange) = 0;
  // The waiting window of a menu download; nullptr for none.
  virtual std::unique_ptr<IWaitingWindow> NewWaitingWindow() { return nullptr; }
};

// Messages to standard error as "caption: text", a plain blocking wait, no
// waiting window. Stateless: one object may serve any number of sessions and
// threads.
class ConsoleFrontEnd final : public IFrontEnd {
 public:
  void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) override;
  void WaitForExchange(PrinterExchange& exchange) override;
};

}  // namespace qv
