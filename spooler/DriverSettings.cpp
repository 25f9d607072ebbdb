/*
 * Turns a queue name into the path of its menu file: the spooler supplies the driver name, the
 * model is cut from it and checked, and only then does it enter a path. Both other lookups go
 * through FindDriverMenuFile, which never touches the disk; the printer list adds the existence
 * test. Nothing is cached, so each call asks the spooler again.
 */
#include "DriverSettings.h"

#include <cstdlib>

#include "base/Environment.h"
#include "base/FileUtil.h"
#include "Spooler.h"

namespace qv {

std::string GetPrinterDriverDirectory() {
  return EnvironmentValue("QV_DRIVER_DIR").value_or(std::string(QV_DATA_DIR) + "/drivers");
}

std::string ModelOfDriverName(const std::string& driverName) {
  const std::size_t blank = driverName.find(' ');
  return blank == std::string::npos ? driverName : driverName.substr(blank + 1);
}

bool IsSafeModelName(const std::string& model) {
  if (model == "." || model.find("..") != std::string::npos) return false;
  for (char c : model) {
    // Where plain char is signed, UTF-8 bytes from 0x80 up are negative and would be refused as
    // below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

DriverMenuFile FindDriverMenuFile(ISpooler& spooler, const std::string& printerName) {
  // Starts as UnknownQueue, so the early returns need to set nothing.
  DriverMenuFile found;
  if (printerName.empty()) return found;
  const std::optional<SpoolerPrinterInfo> info = spooler.GetPrinterInfo(printerName);
  if (!info) return found;
  found.DriverName = info->DriverName;
  const std::string model = ModelOfDriverName(info->DriverName);
  if (!IsSafeModelName(model)) {
    // DriverName is already filled in here, so a caller can still name the refused driver.
    found.Status = DriverMenuStatus::BadModel;
    return found;
  }
  found.Status = DriverMenuStatus::Found;
  found.FileName = GetPrinterDriverDirectory() + "/3/" + model + "_Settings.Dat";
  return found;
}

bool GetDriverSettingsFile(ISpooler& spooler, const std::string& printerName, std::string& fileName) {
  DriverMenuFile found = FindDriverMenuFile(spooler, printerName);
  if (found.Status != DriverMenuStatus::Found) return false;
  fileName = std::move(found.FileName);
  return true;
}

std::vector<MenuPrinter> PrintersWithDriverMenu(ISpooler& spooler) {
  std::vector<MenuPrinter> printers;
  for (const std::string& name : spooler.PrinterNames().value_or(std::vector<std::string>())) {
    const DriverMenuFile menu = FindDriverMenuFile(spooler, name);
    if (menu.Status == DriverMenuStatus::Found && FileExists(menu.FileName))
      printers.push_back({name, menu.DriverName});
  }
  return printers;
}

}  // namespace qv
