/*
 * Maps a printer queue to its model's menu file by way of the driver name the spooler reports, and
 * lists the queues for which that file exists.
 */
#include "DriverSettings.h"

#include <cstdlib>

#include "FileUtil.h"
#include "Spooler.h"

namespace qv {

std::string GetPrinterDriverDirectory() {
  if (const char* dir = std::getenv("QV_DRIVER_DIR"); dir && *dir) return dir;
  return std::string(QV_DATA_DIR) + "/drivers";
}

bool GetDriverSettingsFile(const std::string& printerName, std::string& fileName) {
  if (printerName.empty()) return false;
  const std::optional<TSpoolerPrinterInfo> info = GetSpooler().GetPrinterInfo(printerName);
  if (!info) return false;
  const std::string& driver = info->DriverName;
  const std::size_t blank = driver.find(' ');
  // Only the first blank splits, so later ones stay in the model: "Quorvant QA-210 Plus" gives
  // "QA-210 Plus".
  const std::string model = blank == std::string::npos ? driver : driver.substr(blank + 1);
  fileName = GetPrinterDriverDirectory() + "/3/" + model + "_Settings.Dat";
  return true;
}

std::vector<TMenuPrinter> PrintersWithDriverMenu() {
  std::vector<TMenuPrinter> printers;
  ISpooler& spooler = GetSpooler();
  for (const std::string& name : spooler.PrinterNames()) {
    const std::optional<TSpoolerPrinterInfo> info = spooler.GetPrinterInfo(name);
    std::string file;
    // GetDriverSettingsFile asks the spooler again, so its result counts too: the queue may have
    // gone since the first answer.
    if (info && GetDriverSettingsFile(name, file) && FileExists(file)) printers.push_back({name, info->DriverName});
  }
  return printers;
}

}  // namespace qv
