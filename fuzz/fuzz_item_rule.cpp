// Item rules: the input is the rule type, a line feed, then the rule text.
// A rule the parser refuses ends in MenuError (a series without a usable
// bound, Step=0, too many values); any other outcome must leave parallel lists
// of values and titles, and a series must run upwards.
#include "FuzzSupport.h"
#include "MenuModel.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::LoadSessionTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = input.find('\n');
  qv::MenuItem item;
  item.Title = "fuzz";
  item.RuleType = std::string(input.substr(0, lf));
  item.RuleString = lf == std::string_view::npos ? std::string() : std::string(input.substr(lf + 1));

  qvfuzz::NullReporter reporter;
  qv::MenuModel model;
  model.SetFaultReporter(&reporter);
  try {
    model.ParseItemRule(item);
  } catch (const qv::MenuError&) {
    return 0;
  }
  const qv::RuleValues& rv = *item.Rule;
  QV_FUZZ_CHECK(rv.RuleValue.size() == rv.RuleTitle.size());
  QV_FUZZ_CHECK(item.nRuleValueCount == rv.RuleValue.size());
  QV_FUZZ_CHECK(rv.RuleValue.size() <= static_cast<std::size_t>(qv::kMaxRuleValues) || size > 65536);

  std::string type = item.RuleType;
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (type == "SERIAL") {
    for (std::size_t i = 1; i < rv.RuleValue.size(); ++i)
      QV_FUZZ_CHECK(rv.RuleValue[i - 1] < rv.RuleValue[i]);
  }
  return 0;
}
