#include "FrontEnd.h"

#include "PrinterExchange.h"

#include <iostream>
#include <sstream>

namespace qv {

void ConsoleFrontEnd::ShowMessage(MessageKind, const std::string& caption, const std::string& text) {
  // One write, so that lines of sessions on other threads do not interleave.
  std::ostringstream line;
  line << caption << ": " << text << '\n';
  std::cerr << line.str() << std::flush;
}

void ConsoleFrontEnd::WaitForExchange(PrinterExchange& exchange) { exchange.WaitUntilFinished(); }

}  // namespace qv
