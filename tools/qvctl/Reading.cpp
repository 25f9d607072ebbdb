#include "Reading.h"

#include "GlobalStrings.h"
#include "Output.h"

#include <algorithm>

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
  for (std::uint8_t page : UniquePages(pages)) {
    if (!session.ReadPage(page)) {
      session.Out().PrinterMessage(session.Name(), OneLineText(g_GlobalString.PrinterStatusError));
      return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> UniquePages(const std::vector<std::uint8_t>& pages) {
  std::vector<std::uint8_t> unique;
  for (std::uint8_t page : pages)
    if (std::find(unique.begin(), unique.end(), page) == unique.end()) unique.push_back(page);
  return unique;
}

}  // namespace qv::ctl
