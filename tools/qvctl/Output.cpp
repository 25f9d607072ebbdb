#include "Output.h"


#include <iostream>

namespace qv::ctl {
namespace {

// The run's messages, for the JSON document of a command that ends before
// it printed its own, and whether a document was printed. qvctl runs one
// command per process, on one thread.
std::vector<std::string> g_Messages;
bool g_bJsonPrinted = false;

}  // namespace

void ResetOutput() {
  g_Messages.clear();
  g_bJsonPrinted = false;
}

void Message(const std::string& text) {
  g_Messages.push_back(text);
  std::cerr << "qvctl: " << text << std::endl;
}

void PrinterMessage(const std::string& printer, const std::string& text) { Message(printer + ": " + text); }

const std::vector<std::string>& Messages() { return g_Messages; }

void PrintJson(const JsonNode& doc) {
  std::cout << doc.Dump();
  g_bJsonPrinted = true;
}

bool JsonPrinted() { return g_bJsonPrinted; }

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
