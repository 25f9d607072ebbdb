// A settings profile against a printer: reading the profile, whether it may
// be used with the printer's model, and which of its values the printer's
// menu can take.
#pragma once

#include "ProfileCompare.h"
#include "QvctlSession.h"
#include "SettingsProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::ctl {

// Names the items and values that do not fit (messages for the printer).
void NameMisfits(Output& out, const std::string& printer, const ProfileFit& fit);

// Reads the profile from a file, or from standard input for "-". nullopt,
// with the message given, when it cannot be read or used.
std::optional<SettingsProfile> LoadProfile(Output& out, const std::string& path);

// nullopt when the profile may be used with the printer (the same model, or
// another one with --force, which is then said); otherwise why not.
std::optional<std::string> ModelRefusal(const QvctlSession& session, const SettingsProfile& profile, bool force);

}  // namespace qv::ctl
