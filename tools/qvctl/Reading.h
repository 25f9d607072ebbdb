// Opening a printer to read it, and reading its pages: the steps every
// command that reads takes first.
#pragma once

#include "QvctlSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ctl {

// Opens a session for reading, which needs a USB printer. False with the
// reason in *error when it cannot be opened or read; the message is given.
bool OpenForReading(QvctlSession& session, const std::string& printer, std::string* error);

// Reads each of the pages once, in order; false when one fails (the
// PrinterStatusError message is given, the pages after it are not read).
bool ReadPages(QvctlSession& session, const std::vector<std::uint8_t>& pages);

}  // namespace qv::ctl
