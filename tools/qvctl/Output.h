// What qvctl says: messages on standard error, data on standard output, and
// the texts it shows items and values with.
#pragma once

#include "HexText.h"
#include "ItemNames.h"
#include "Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ctl {

// Forgets the messages and documents of an earlier run (in this process).
void ResetOutput();

// "qvctl: TEXT" on standard error; kept for the run's JSON document.
void Message(const std::string& text);
// The same for one printer: "qvctl: PRINTER: TEXT".
void PrinterMessage(const std::string& printer, const std::string& text);
// Every message of the run so far, in order.
const std::vector<std::string>& Messages();

// Prints the run's JSON document on standard output.
void PrintJson(const JsonNode& doc);
// Whether the run has printed its JSON document.
bool JsonPrinted();

// "title [code]"; "(not reported)" for no value, "?" for a title the rule lacks.
std::string ValueText(const MenuModel& model, const ItemRef& ref, std::int32_t value);
// Bytes as hex pairs separated by blanks: "1B 1D 1E".
std::string SpacedHex(const Bytes& bytes);

}  // namespace qv::ctl
