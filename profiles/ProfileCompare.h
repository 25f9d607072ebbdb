// A settings profile against a printer: whether it is of the printer's
// model, which of its values the printer's menu can take, and which of them
// the printer holds otherwise.
#pragma once

#include "ChangeCommands.h"
#include "PrinterSession.h"
#include "SettingsProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The profile's values as changes of the printer's items, and what of it
// does not fit the printer's menu.
struct ProfileFit {
  std::vector<ValueChange> Wanted;
  std::vector<std::string> Missing;  // "PAGE:KEY" the menu lacks
  std::vector<std::string> Refused;  // "PAGE:KEY = VALUE" the rule does not list
};

ProfileFit FitProfile(const MenuModel& model, const SettingsProfile& profile);

// Whether the profile was saved from a printer of this model (blanks at the
// ends and letter case aside).
bool SameModel(const std::string& printerModel, const SettingsProfile& profile);
// nullopt for the same model; otherwise "the profile is of model X, the
// printer is a Y".
std::optional<std::string> ModelMismatch(const std::string& printerModel, const SettingsProfile& profile);

// An item whose value on the printer is not the profile's.
struct Difference {
  ValueChange Change;                // the item and the profile's value
  std::int32_t Printer = kNoValue;  // the printer's value (kNoValue: not reported)
};
// The wanted values the printer does not hold, by the values last read.
std::vector<Difference> Differences(const MenuModel& model, const std::vector<ValueChange>& wanted);

// A profile compared with the printer.
struct Comparison {
  ProfileFit Fit;
  bool Read = false;  // false: a page could not be read, nothing compared
  std::vector<Difference> Differences;
};
// Fits the profile to the session's menu, reads the pages it names and
// compares. Writes nothing.
Comparison CompareWithPrinter(PrinterSession& session, const SettingsProfile& profile);

}  // namespace qv
