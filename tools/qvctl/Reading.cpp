/*
 * Gates a command's reading on an open, readable session; a failure is printed under the printer's
 * name before false is returned, so callers need not print it again.
 */
#include "Reading.h"

#include "GlobalStrings.h"
#include "Output.h"


namespace qv::ctl {

bool OpenForReading(QvctlSession& session, const std::string& printer, std::string* error) {
  if (auto why = session.Open(printer)) {
    *error = *why;
    session.Out().PrinterMessage(printer, *why);
    return false;
  }
  if (!session.CanRead()) {
    *error = session.WhyNoRead();
    session.Out().PrinterMessage(printer, *error);
    return false;
  }
  return true;
}

bool ReadPages(QvctlSession& session, const std::vector<std::uint8_t>& pages) {
  // The qualifier names the function outside ctl, not this wrapper.
  if (qv::ReadPages(session.Session(), pages)) return true;
  session.Out().PrinterMessage(session.Name(), OneLineText(g_GlobalString.PrinterStatusError));
  return false;
}

}  // namespace qv::ctl
