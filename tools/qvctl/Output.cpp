/*
 * Writes text to the console at once, or keeps it as ordered pieces to replay later. PrinterOutput
 * collects data in a stream and cuts it into a piece before each message or error, so ReleaseInto
 * repeats everything in its original order through another Output. ValueText and SpacedHex format
 * values and bytes for display.
 */
#include "Output.h"

#include "PrinterExchange.h"

#include <iostream>

namespace qv::ctl {

void Output::ShowMessage(MessageKind, const std::string& caption, const std::string& text) {
  // Goes through Error rather than Say, so the text gets no "qvctl: " prefix and ConsoleOutput
  // does not keep it in Messages().
  Error(caption + ": " + text + "\n");
}

void Output::WaitForExchange(PrinterExchange& exchange) { exchange.WaitUntilFinished(); }

std::ostream& ConsoleOutput::Data() { return std::cout; }

void ConsoleOutput::Error(const std::string& text) { std::cerr << text << std::flush; }

void ConsoleOutput::Say(const std::string& text) {
  m_messages.push_back(text);
  std::cerr << "qvctl: " << text << std::endl;
}

void ConsoleOutput::PrintJson(const JsonNode& doc) {
  std::cout << doc.Dump();
  m_jsonPrinted = true;
}

void PrinterOutput::Error(const std::string& text) {
  CutData();
  m_pieces.push_back({Kind::Error, text});
}

void PrinterOutput::Say(const std::string& text) {
  CutData();
  m_pieces.push_back({Kind::Message, text});
}

void PrinterOutput::CutData() {
  std::string data = m_data.str();
  if (data.empty()) return;
  m_pieces.push_back({Kind::Data, std::move(data)});
  m_data.str({});
}

void PrinterOutput::ReleaseInto(Output& target) {
  // Picks up data written after the last message, which no Say or Error has cut yet.
  CutData();
  for (const Piece& piece : m_pieces) {
    switch (piece.kind) {
      case Kind::Data: target.Data() << piece.text; break;
      // The piece holds the bare text; the target adds its own prefix and keeps the message, so
      // neither happens twice.
      case Kind::Message: target.Message(piece.text); break;
      case Kind::Error: target.Error(piece.text); break;
    }
  }
  m_pieces.clear();
}

std::string ValueText(const MenuModel& model, const ItemRef& ref, std::int32_t value) {
  if (value == kNoValue) return "(not reported)";
  const std::string title = ValueTitle(model, ref, value);
  return (title.empty() ? std::string("?") : title) + " [" + std::to_string(value) + "]";
}

std::string SpacedHex(const Bytes& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += HexByte(b);
  }
  return out;
}

}  // namespace qv::ctl
