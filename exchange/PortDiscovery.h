// Which port a printer (a CUPS queue) uses and whether it is online, which
// USB printer number the port library gives the printer on a port, and which
// ports the main window offers. Plain functions without state: every call
// asks the spooler and rescans the port library afresh. Texts are UTF-8; the
// port library's 8-bit texts are converted from the ANSI code page on receipt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

class IPortLibrary;
class ISpooler;

// The port of queue `printerName` (derived from its device URI, e.g.
// "USB001", "LPT1", "IP_10.0.0.5") and whether the queue is online (not
// stopped; the device itself is not asked). True when the spooler knows the
// queue and reported its details; otherwise false with portName empty and
// online false.
bool GetPrinterPort(ISpooler& spooler, const std::string& printerName, std::string& portName, bool& online);

// The USB printer number (from 0) on port `portName` among the printers that
// EnumUSBPrinters lists; the last one when several report the same port;
// -1 when none does. Ports compare exactly (case-sensitive). `refreshError`
// (when given) gets UsbAccessError's reading of the rescan: EACCES when a
// USB printer is attached that this user may not open.
int GetUSBPrinterIndex(IPortLibrary& ports, const std::string& portName, int* refreshError = nullptr);

// Refills both lists from a LocalPorts text such as "LPT1  COM1  _USB":
// names separated by runs of blanks and control characters or by commas,
// "..." quoting a name with blanks ("" inside for a quotation mark), empty
// names ignored. "_USB" appends the USB printers at its place (separator
// " - "); other names beginning with "_" are ignored; any other name is
// both display entry and port file. Returns the number of port files.
int GetLocalPorts(IPortLibrary& ports, std::string_view localPorts, std::vector<std::string>& display,
                  std::vector<std::string>& portFiles);

// Appends one entry to each list per USB printer whose device ID has an
// "MDL:" field: display = manufacturer + model + separator + port name,
// port file = the printer's print file name. Returns the size of the display
// list afterwards (entries that were there before included).
int EnumUSBPrinters(IPortLibrary& ports, std::vector<std::string>& display, std::vector<std::string>& portFiles,
                    std::string_view separator, int* refreshError = nullptr);

// The value of field `key` (four characters such as "MDL:") of an IEEE 1284
// device ID: at most the 50 characters after the first occurrence of the key,
// up to the first ";" in them (empty when they hold none). False, and value
// unchanged, when the key does not occur (the comparison is case-sensitive).
bool GetDeviceIdField(std::string_view deviceId, std::string_view key, std::string& value);

}  // namespace qv
