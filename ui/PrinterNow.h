// The session's printer as a window finds it before a read or a write: is
// the queue there and online, was its route found, can the route read back,
// and the outcome of a write in the few words the dialogs tell the user.
// Nothing here looks at port names: the session knows its route.
#pragma once

#include "ApplyChanges.h"
#include "PrinterSession.h"

#include <string>

namespace qv::ui {

struct PrinterNow {
  bool known = false;    // the spooler knows the queue
  bool online = false;   // and it is online
  std::string port;      // its port, for texts
  bool found = false;    // online, and its route was found
  bool canRead = false;  // found, on a route that reads back
};
// Asks the spooler afresh and, for an online queue, finds the route again.
// Online but not found: a queue whose printer is not where its port says
// (a USB port no attached printer reports).
PrinterNow FindPrinterNow(PrinterSession& session);

// A write's outcome as a whole, the worst of its items first.
enum class WriteResult { Confirmed, SentUnconfirmed, NotReadBack, Mismatch, Failed, NothingSent };
WriteResult ResultOf(const ApplyReport& report);
WriteResult ResultOf(const CardWriteReport& report);

}  // namespace qv::ui
