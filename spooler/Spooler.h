// The print spooler (CUPS) as the program needs it: what a queue is, where it
// delivers, and RAW jobs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct SpoolerPrinterInfo {
  std::string DriverName;  // printer-make-and-model, e.g. "Quorvant QA-210"
  std::string DeviceUri;   // device-uri of the queue
  bool Online = false;     // false when the queue is stopped (cupsdisable)
};

class ISpooler {
 public:
  virtual ~ISpooler() = default;
  // The queue's details; nullopt for an empty name, an unknown queue or no
  // answer from the server.
  virtual std::optional<SpoolerPrinterInfo> GetPrinterInfo(const std::string& printerName) = 0;
  // Submits bytes as one job of format application/vnd.cups-raw; true when
  // the server accepted the whole document.
  virtual bool SubmitRawJob(const std::string& printerName, std::string_view data,
                            const std::string& documentName) = 0;
  // The names of the server's local queues, sorted; nullopt when the server
  // did not answer. A spooler that cannot list its queues lists none.
  virtual std::optional<std::vector<std::string>> PrinterNames() { return std::vector<std::string>(); }
  // Gives queue `printerName` the device URI `uri` with the user's
  // credentials; nullopt when the server took it, else its reason. A spooler
  // that cannot change queues refuses.
  virtual std::optional<std::string> SetDeviceUri(const std::string& printerName, const std::string& uri) {
    (void)printerName;
    (void)uri;
    return std::string("this spooler cannot change a queue");
  }
};

// The system's spooler (libcups, finding its server through CUPS_SERVER as
// usual).
ISpooler& GetSpooler();

}  // namespace qv
