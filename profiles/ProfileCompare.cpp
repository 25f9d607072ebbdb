/*
 * Checks a saved profile in two stages: FitProfile sorts its entries by what the menu accepts, and
 * Differences then holds the accepted ones against the model's current values. CompareWithPrinter
 * reads the pages in between, because Differences sees only the values last read.
 */
#include "ProfileCompare.h"

#include "PrinterProfile.h"
#include "ProfileFile.h"

namespace qv {

ProfileFit FitProfile(const MenuModel& model, const SettingsProfile& profile) {
  ProfileFit fit;
  for (const ProfilePage& page : profile.Pages) {
    for (const ProfileEntry& e : page.Entries) {
      const std::string name = std::to_string(page.Page) + ":" + e.Key;
      const auto index = FindItemByKey(model, page.Page, e.Key);
      if (!index) {
        fit.Missing.push_back(name);
        continue;
      }
      const ItemRef ref{page.Page, *index};
      if (!ValueAllowed(ItemOf(model, ref), e.Value)) {
        fit.Refused.push_back(name + " = " + std::to_string(e.Value));
        continue;
      }
      fit.Wanted.push_back({ref, e.Value});
    }
  }
  return fit;
}

bool SameModel(const std::string& printerModel, const SettingsProfile& profile) {
  return EqualsNoCase(TrimBlanks(printerModel), TrimBlanks(profile.Model));
}

std::optional<std::string> ModelMismatch(const std::string& printerModel, const SettingsProfile& profile) {
  if (SameModel(printerModel, profile)) return std::nullopt;
  return "the profile is of model " + profile.Model + ", the printer is a " + printerModel;
}

std::vector<Difference> Differences(const MenuModel& model, const std::vector<ValueChange>& wanted) {
  std::vector<Difference> differences;
  for (const ValueChange& c : wanted) {
    const std::int32_t now = ItemOf(model, c.Ref).ValueCurrent;
    // HoldsValue compares value bytes, so two codes the printer stores alike are no difference. An
    // unreported item does count as one, with kNoValue as the printer's value.
    if (!HoldsValue(model, c.Ref, now, c.Value)) differences.push_back({c, now});
  }
  return differences;
}

Comparison CompareWithPrinter(PrinterSession& session, const SettingsProfile& profile) {
  Comparison comparison;
  comparison.Fit = FitProfile(session.Model(), profile);
  // Only pages with accepted entries are read. If none were accepted, the read succeeds trivially
  // and Differences stays empty.
  comparison.Read = ReadPages(session, PagesOfChanges(comparison.Fit.Wanted));
  if (comparison.Read) comparison.Differences = Differences(session.Model(), comparison.Fit.Wanted);
  return comparison;
}

}  // namespace qv
