// The floor of the main window's start: a bare Qt Widgets program that also
// links libcups, asks the CUPS server for a queue's device URI (as the
// program must before it can talk to the printer) and shows it in a label.
// What the main window takes beyond this is the program's own.
//
//   QT_QPA_PLATFORM=offscreen cups_floor_driver QUEUE
//
// Prints one line on standard output (times in milliseconds since the start,
// see StartClock.h):
//   cups_floor shown_ms=... rss_kib=... main_ms=... app_ms=... cups_ms=... clock=...
// Exit status 1 when CUPS gave no device URI for the queue.
// QV_BENCH_SMAPS=FILE: as for ui_start_driver.
#include "FirstPaint.h"
#include "StartClock.h"

#include <QApplication>
#include <QLabel>
#include <QString>

#include <cups/cups.h>

#include <cstdio>
#include <string>

namespace {

// The queue's device-uri attribute; empty when CUPS did not give it.
std::string DeviceUri(const char* queue) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              30000, nullptr);
  if (!http) return {};
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", queue);
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "device-uri");
  std::string result;
  if (ipp_t* response = cupsDoRequest(http, request, "/")) {
    if (ipp_attribute_t* attr = ippFindAttribute(response, "device-uri", IPP_TAG_URI)) {
      if (const char* text = ippGetString(attr, 0, nullptr)) result = text;
    }
    ippDelete(response);
  }
  httpClose(http);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const qv::bench::StartClock clock;
  const double mainMs = clock.Ms();
  qv::bench::ArmWatchdog(60);
  if (argc != 2) {
    std::fprintf(stderr, "usage: cups_floor_driver QUEUE\n");
    return 2;
  }
  QApplication app(argc, argv);
  qv::bench::ArmEventLoopWatchdog(30, "cups_floor_driver");
  const double appMs = clock.Ms();
  const std::string uri = DeviceUri(argv[1]);
  if (uri.empty()) {
    std::fprintf(stderr, "cups_floor_driver: CUPS gave no device URI for %s\n", argv[1]);
    return 1;
  }
  const double cupsMs = clock.Ms();
  QLabel window(QString::fromStdString(uri));
  window.resize(486, 539);
  const qv::bench::PaintWatch watch(&window);
  window.show();
  qv::bench::WaitForFirstPaint(&window, watch);
  const double shownMs = clock.Ms();
  qv::bench::CopySmapsIfAsked();
  std::printf("cups_floor shown_ms=%.1f rss_kib=%ld main_ms=%.1f app_ms=%.1f cups_ms=%.1f clock=%s\n",
              shownMs, qv::bench::PeakRssKiB(), mainMs, appMs, cupsMs, clock.Source());
  return 0;
}
