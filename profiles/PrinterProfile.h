// A printer's values as a settings profile: the pages read from the printer
// and the profile built from them, as backups and the main window's Save
// make it.
#pragma once

#include "PrinterSession.h"
#include "SettingsProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Reads each of the pages once, in order; false when one fails (the pages
// after it are not read). Says nothing: the caller chooses the message.
bool ReadPages(PrinterSession& session, const std::vector<std::uint8_t>& pages);

// The model name of the session's menu (its PrinterName).
std::string MenuModelName(const PrinterSession& session);
// The hash of the session's menu file for the MenuHash line (MenuHashOf).
std::string SessionMenuHash(const PrinterSession& session);

struct PrinterProfile {
  // Empty when a page could not be read.
  std::optional<SettingsProfile> Profile;
  // "PAGE:KEY" of the items the printer did not report; they are left out.
  std::vector<std::string> NotReported;
  // What the user should know about the profile, in order (one line each).
  std::vector<std::string> Notes;
};

// The profile of the values just read from `pages`: model, `menuHash`,
// printer, host and time, and per page every item the printer reported.
PrinterProfile ProfileFromValues(const PrinterSession& session, const std::vector<std::uint8_t>& pages,
                                 const std::string& menuHash);

// Reads every page of the menu and builds its profile; Profile is empty when
// a page could not be read.
PrinterProfile ReadPrinterProfile(PrinterSession& session);

}  // namespace qv
