// ISpooler on libcups: queues are read with IPP Get-Printer-Attributes and
// RAW jobs are sent with Create-Job / Send-Document, both on a connection of
// their own to the server that CUPS_SERVER (or the user's client.conf) names.
//
// No call waits long for a server that is not there: the connection is given
// a few seconds, and a server that stops answering mid-request is given up.
// No call ever asks for a password (a request that needs one fails).
#pragma once

#include "Spooler.h"

namespace qv {

class CupsSpooler final : public ISpooler {
 public:
  // nullopt for an empty name, an unknown queue or no answer from the server;
  // otherwise printer-make-and-model, device-uri, and Online = the queue is
  // not stopped (printer-state 5).
  std::optional<SpoolerPrinterInfo> GetPrinterInfo(const std::string& printerName) override;
  // One job of format application/vnd.cups-raw holding `data` as its only
  // document, titled `documentName`. True when the server accepted the whole
  // document; on any failure after the job was created the job is cancelled.
  // CUPS holds no empty document: for empty data nothing is queued, and the
  // result says whether the queue exists and accepts jobs.
  bool SubmitRawJob(const std::string& printerName, std::string_view data,
                    const std::string& documentName) override;
  // CUPS-Get-Printers: every queue the server has (classes and remote
  // printers excluded), sorted by name.
  std::optional<std::vector<std::string>> PrinterNames() override;
  // CUPS-Add-Modify-Printer with device-uri, as lpadmin -v does, as this
  // user (no password is asked for: a server that wants one refuses); an
  // unknown queue is refused, never made.
  std::optional<std::string> SetDeviceUri(const std::string& printerName, const std::string& uri) override;
};

}  // namespace qv
