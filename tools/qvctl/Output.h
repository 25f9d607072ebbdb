// What qvctl says: messages on standard error, data on standard output, and
// the texts it shows items and values with.
//
// There is no output of the program as a whole: a run of a command line has
// its ConsoleOutput (RunQvctl makes it and passes it down), and each printer
// worked on beside others has a PrinterOutput, which keeps what is said of
// that printer until it is released into the run's in the order the
// printers were named. An Output is also the front end of the printer
// sessions that report through it, so that what the core says of a printer
// goes the same way. One Output is used by one thread at a time.
#pragma once

#include "FrontEnd.h"
#include "base/HexText.h"
#include "ItemNames.h"
#include "Json.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::ctl {

class Output : public IFrontEnd {
 public:
  // "qvctl: TEXT" on standard error; kept for the run's JSON document.
  void Message(const std::string& text) { Say(text); }
  // The same for one printer: "qvctl: PRINTER: TEXT".
  void PrinterMessage(const std::string& printer, const std::string& text) { Say(printer + ": " + text); }
  // Standard output, or this printer's share of it.
  virtual std::ostream& Data() = 0;
  // Text for standard error as it stands (help hints), not kept.
  virtual void Error(const std::string& text) = 0;

  // The sessions' messages: "caption: text" on standard error, as the
  // console front end writes them; a plain blocking wait for an exchange.
  void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) override;
  void WaitForExchange(PrinterExchange& exchange) override;

 protected:
  virtual void Say(const std::string& text) = 0;
};

// The run's output: straight to standard output and standard error.
class ConsoleOutput final : public Output {
 public:
  std::ostream& Data() override;
  void Error(const std::string& text) override;
  // Every message of the run so far, in order.
  const std::vector<std::string>& Messages() const { return m_messages; }
  // Prints the run's JSON document on standard output.
  void PrintJson(const JsonNode& doc);
  // Whether the run has printed its JSON document.
  bool JsonPrinted() const { return m_jsonPrinted; }

 private:
  void Say(const std::string& text) override;

  std::vector<std::string> m_messages;
  bool m_jsonPrinted = false;
};

// One printer's output, kept in the order it was said until ReleaseInto.
class PrinterOutput final : public Output {
 public:
  std::ostream& Data() override { return m_data; }
  void Error(const std::string& text) override;
  // Says everything kept, in order, through `target`, and forgets it.
  void ReleaseInto(Output& target);

 private:
  enum class Kind { Data, Message, Error };
  struct Piece {
    Kind kind;
    std::string text;
  };
  void Say(const std::string& text) override;
  // The data written since the last piece becomes a piece of its own.
  void CutData();

  std::ostringstream m_data;
  std::vector<Piece> m_pieces;
};

// "title [code]"; "(not reported)" for no value, "?" for a title the rule lacks.
std::string ValueText(const MenuModel& model, const ItemRef& ref, std::int32_t value);
// Bytes as hex pairs separated by blanks: "1B 1D 1E".
std::string SpacedHex(const Bytes& bytes);

}  // namespace qv::ctl
