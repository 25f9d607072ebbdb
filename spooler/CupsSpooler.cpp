/*
 * Asks a CUPS server about its queues, points a queue at another device and sends raw documents,
 * all by IPP through libcups. The public methods open a fresh connection with Connect, name the
 * queue with PrinterUri where they build a request for one, and judge replies with Succeeded. Http
 * and Ipp own connections and replies, so an early return releases them; requests are handed to
 * cupsDoRequest, which frees them. SetDeviceUri first goes through GetPrinterInfo, and
 * SubmitRawJob turns to ValidateRawJob when there is no data.
 */
#include "CupsSpooler.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qv {

namespace {

// Long enough for a loaded local server, short enough that a window waiting
// on a server that is gone stays usable.
constexpr int kConnectTimeoutMs = 4000;
// Seconds without progress after which a request is given up.
constexpr double kIdleTimeoutSeconds = 30.0;

// The value of "stopped" in IPP's printer-state; 3 is idle and 4 is processing, which both count
// as online.
constexpr int kPrinterStateStopped = 5;

// A null password tells libcups to give up authenticating, so the request fails instead of
// prompting.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }
// Called by libcups when the idle timeout runs out. 0 ends the request; any other value would make
// it wait for another period.
int GiveUp(http_t*, void*) { return 0; }

// unique_ptr calls its deleter only for a pointer that is not null, so Connect can wrap a failed
// connection as it is.
struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// For replies only. A request put into an Ipp and then sent would be freed twice, since
// cupsDoRequest frees it too.
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Returns an empty pointer when no connection comes about, which callers have to test. libcups
// keeps the password callback per thread, so it is set again on each call, whichever thread that
// comes from.
Http Connect() {
  // Interactive prompts would block the calling window on a terminal read.
  cupsSetPasswordCB2(NoPassword, nullptr);
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  // The connect timeout covers only the connecting; this one covers the reading and writing that
  // follow.
  if (http) httpSetTimeout(http, kIdleTimeoutSeconds, GiveUp, nullptr);
  return Http(http);
}

// IPP's success codes start at 0, and 1 and 2 mean that attributes were ignored or conflicted.
// Errors start at 0x0400, so one comparison separates them.
bool Succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_CONFLICTING; }

// IPP_TAG_ZERO matches a value of whatever type, so this serves both URI and text attributes. The
// first value is copied, since the pointer belongs to the reply; a missing attribute gives an
// empty string.
std::string StringAttribute(ipp_t* response, const char* name) {
  ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
  if (!attr) return {};
  const char* value = ippGetString(attr, 0, nullptr);
  return value ? value : "";
}

// HTTP_URI_CODING_ALL escapes the name, so a queue "a b" becomes /printers/a%20b. The result is
// empty when the URI cannot be built, for instance when it does not fit the buffer. The host in it
// only names the queue; the request travels over the connection that is already open.
std::string PrinterUri(const std::string& printerName) {
  char uri[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                       "/printers/%s", printerName.c_str()) < HTTP_URI_STATUS_OK)
    return {};
  return uri;
}

// CUPS refuses a document without data, where a Windows spooler takes an
// empty RAW job. For no data we therefore only ask whether the queue would
// take such a job (Validate-Job, which does not look at whether the queue
// accepts jobs, and printer-is-accepting-jobs) and queue nothing.
bool ValidateRawJob(http_t* http, const std::string& printerName, const char* title) {
  const std::string uri = PrinterUri(printerName);
  if (uri.empty()) return false;
  ipp_t* request = ippNewRequest(IPP_OP_VALIDATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  if (title) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
  Ipp validated(cupsDoRequest(http, request, "/"));
  if (!validated || !Succeeded(ippGetStatusCode(validated.get()))) return false;

  // The first request was freed by cupsDoRequest, so the pointer can be used for a new one.
  request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-is-accepting-jobs");
  Ipp printer(cupsDoRequest(http, request, "/"));
  if (!printer || !Succeeded(ippGetStatusCode(printer.get()))) return false;
  ipp_attribute_t* accepting = ippFindAttribute(printer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  // A server that leaves the attribute out is taken to accept jobs.
  return !accepting || ippGetBoolean(accepting, 0);
}

}  // namespace

std::optional<SpoolerPrinterInfo> CupsSpooler::GetPrinterInfo(const std::string& printerName) {
  if (printerName.empty()) return std::nullopt;
  Http http = Connect();
  if (!http) return std::nullopt;

  const std::string uri = PrinterUri(printerName);
  if (uri.empty()) return std::nullopt;

  static const char* const kRequested[] = {"device-uri", "printer-make-and-model", "printer-state",
                                           "printer-is-accepting-jobs"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kRequested)), nullptr, kRequested);
  // cupsDoRequest frees the request.
  Ipp response(cupsDoRequest(http.get(), request, "/"));
  if (!response || !Succeeded(ippGetStatusCode(response.get()))) return std::nullopt;

  SpoolerPrinterInfo info;
  info.DriverName = StringAttribute(response.get(), "printer-make-and-model");
  info.DeviceUri = StringAttribute(response.get(), "device-uri");
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  // A reply without a state counts as online; only an explicit "stopped" does not.
  info.Online = !state || ippGetInteger(state, 0) != kPrinterStateStopped;
  return info;
}

// The result is the reason for a failure, so nullopt means the change was made.
std::optional<std::string> CupsSpooler::SetDeviceUri(const std::string& printerName, const std::string& deviceUri) {
  // CUPS-Add-Modify-Printer would make a new queue of an unknown name.
  if (!GetPrinterInfo(printerName)) return "there is no printer queue \"" + printerName + "\"";
  Http http = Connect();
  if (!http) return std::string("the CUPS server does not answer");
  const std::string uri = PrinterUri(printerName);
  if (uri.empty()) return std::string("the queue name cannot be used");
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // Belongs in the printer group, because it is the queue attribute to change; the operation group
  // only says which queue and who asks.
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.c_str());
  Ipp response(cupsDoRequest(http.get(), request, "/admin/"));
  if (!response || !Succeeded(ippGetStatusCode(response.get()))) {
    // Has to be read before another libcups request on this thread replaces the message.
    const char* why = cupsLastErrorString();
    return std::string(why && *why ? why : "refused");
  }
  return std::nullopt;
}

bool CupsSpooler::SubmitRawJob(const std::string& printerName, std::string_view data,
                               const std::string& documentName) {
  if (printerName.empty()) return false;
  Http http = Connect();
  if (!http) return false;

  const char* title = documentName.empty() ? nullptr : documentName.c_str();
  if (data.empty()) return ValidateRawJob(http.get(), printerName, title);
  // Only creates the job, without data; cupsCreateJob returns 0 when that fails, and then there is
  // nothing to cancel.
  const int job = cupsCreateJob(http.get(), printerName.c_str(), title, 0, nullptr);
  if (job <= 0) return false;

  // The 1 marks this as the last document, so the server need not wait for more.
  // HTTP_STATUS_CONTINUE means it is ready for the data.
  if (cupsStartDocument(http.get(), printerName.c_str(), job, title, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    cupsCancelJob2(http.get(), printerName.c_str(), job, 0);
    return false;
  }
  const bool wrote =
      cupsWriteRequestData(http.get(), data.data(), data.size()) == HTTP_STATUS_CONTINUE;
  // Finishing also reads the server's answer to a write it refused.
  const bool finished = Succeeded(cupsFinishDocument(http.get(), printerName.c_str()));
  // Both results count: the data may have been written completely and still be refused in the
  // final answer. Cancelling keeps a partial document from staying in the queue.
  if (!wrote || !finished) {
    cupsCancelJob2(http.get(), printerName.c_str(), job, 0);
    return false;
  }
  return true;
}

std::optional<std::vector<std::string>> CupsSpooler::PrinterNames() {
  Http http = Connect();
  if (!http) return std::nullopt;
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  // Local queues only: no classes, no printers of other servers.
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask",
                CUPS_PRINTER_CLASS | CUPS_PRINTER_REMOTE);
  // The mask picks the class and remote bits, and the 0 here demands that both are clear.
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
  Ipp response(cupsDoRequest(http.get(), request, "/"));
  if (!response) return std::nullopt;
  std::vector<std::string> names;
  // A server without queues answers "not found".
  if (ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) return names;
  if (!Succeeded(ippGetStatusCode(response.get()))) return std::nullopt;
  // The reply holds one group of attributes per queue, so the loop walks through them all instead
  // of looking up a single one.
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
    const char* name = ippGetName(a);
    // The separators between groups come up as attributes without a name, hence the null test
    // before the comparison.
    if (!name || std::string_view(name) != "printer-name") continue;
    if (const char* value = ippGetString(a, 0, nullptr)) names.emplace_back(value);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qv
