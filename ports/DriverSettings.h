// The driver's menu file of a printer: the file that the driver installation
// provides for the printer's model.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The directory of the printer-driver files: $QV_DRIVER_DIR when set and not
// empty, else the installed data directory <prefix>/share/qvsettings/drivers.
std::string GetPrinterDriverDirectory();

// fileName := driver directory + "/3/" + model + "_Settings.Dat", where the
// model is the queue's driver name (printer-make-and-model) after its first
// blank, or the whole name when it has none ("Quorvant QA-210" -> "QA-210").
// True when the queue's driver name could be read; false, and fileName
// unchanged, for an empty name, an unknown queue or no answer from the
// spooler. Whether the file exists is not checked.
bool GetDriverSettingsFile(const std::string& printerName, std::string& fileName);

// A printer queue whose driver has a menu file here.
struct TMenuPrinter {
  std::string Name;        // the queue
  std::string DriverName;  // its printer-make-and-model, e.g. "Quorvant QA-210"
};

// The spooler's queues, in the spooler's order, whose driver menu file
// (GetDriverSettingsFile) exists.
std::vector<TMenuPrinter> PrintersWithDriverMenu();

}  // namespace qv
