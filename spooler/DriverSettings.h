// The driver's menu file of a printer: the file that the driver installation
// provides for the printer's model.
#pragma once

#include <string>
#include <vector>

namespace qv {

class ISpooler;

// The directory of the printer-driver files: $QV_DRIVER_DIR when set and not
// empty, else the installed data directory <prefix>/share/qvsettings/drivers.
std::string GetPrinterDriverDirectory();

// What the search for a queue's driver menu file found.
enum class DriverMenuStatus {
  Found,         // FileName is set (whether the file exists is not checked)
  UnknownQueue,  // an empty name, a queue the spooler does not know, or no spooler
  BadModel,      // the driver name cannot name a file in the driver directory
};

struct DriverMenuFile {
  DriverMenuStatus Status = DriverMenuStatus::UnknownQueue;
  std::string DriverName;  // the queue's printer-make-and-model
  std::string FileName;
};

// The model of a driver name: what follows its first blank, or the whole
// name when it has none ("Quorvant QA-210" -> "QA-210").
std::string ModelOfDriverName(const std::string& driverName);

// True when a model can name a menu file inside the driver directory: no
// "/" or "\", not "." or "..", no ".." anywhere, no control characters. The
// driver name comes from whoever made the queue (or from a shared server or
// the printer itself), so it must not lead the program to another file.
bool IsSafeModelName(const std::string& model);

// The driver directory + "/3/" + model + "_Settings.Dat" of a queue.
DriverMenuFile FindDriverMenuFile(ISpooler& spooler, const std::string& printerName);

// fileName := the driver menu file of the queue (see FindDriverMenuFile).
// True when the queue's driver name could be read and names a menu file;
// false, and fileName unchanged, for an empty name, an unknown queue, no
// answer from the spooler or a driver name that is refused.
bool GetDriverSettingsFile(ISpooler& spooler, const std::string& printerName, std::string& fileName);

// A printer queue whose driver has a menu file here.
struct MenuPrinter {
  std::string Name;        // the queue
  std::string DriverName;  // its printer-make-and-model, e.g. "Quorvant QA-210"
};

// The spooler's queues, in the spooler's order, whose driver menu file
// (GetDriverSettingsFile) exists.
std::vector<MenuPrinter> PrintersWithDriverMenu(ISpooler& spooler);

}  // namespace qv
