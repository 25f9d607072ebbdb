// Menu files: the profile parse (UTF-16LE, UTF-8 with mark, ANSI) and both
// loads of the menu model from it, then every item's titles looked up. A menu
// that cannot be built ends in MenuError, which is the expected refusal; any
// other exception, a sanitizer report or a broken invariant is a fault.
#include "FuzzSupport.h"
#include "ProfileFile.h"
#include "MenuModel.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::LoadSessionTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::ProfileFile ini =
      qv::ProfileFile::FromBytes(std::string_view(reinterpret_cast<const char*>(data), size));

  // The profile's own lookups: every listed section exists.
  for (const std::string& section : ini.SectionNames()) QV_FUZZ_CHECK(ini.SectionExists(section));

  qvfuzz::NullReporter reporter;
  qv::MenuModel model;
  model.SetFaultReporter(&reporter);
  try {
    model.LoadDriverSettings(&ini);
    model.LoadSettings(&ini);
  } catch (const qv::MenuError&) {
    return 0;
  }

  static const std::uint8_t kPages[] = {qv::kPageAdvance, qv::kPageBaseItemDialog,
                                        qv::kPageMaintenance, qv::kPageBase,
                                        qv::kPageBaseReport, qv::kPageCustom1,
                                        qv::kPageCustom2, qv::kPageCard};
  std::string title;
  for (std::uint8_t page : kPages) {
    const std::int32_t length = model.GetItemLength(page);
    for (std::int32_t i = 0; i < length; ++i) {
      qv::MenuItem item;
      model.GetItem(page, i, item);
      QV_FUZZ_CHECK(item.Rule->RuleValue.size() == item.Rule->RuleTitle.size());
      QV_FUZZ_CHECK(item.nRuleValueCount == item.Rule->RuleValue.size());
      model.GetTitleFromValue(page, i, title, item.ValueDefault);
      if (!item.Rule->RuleValue.empty())
        model.GetTitleFromValue(page, i, title, item.Rule->RuleValue.back());
    }
  }
  return 0;
}
