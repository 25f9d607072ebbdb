// Item rules: an enumeration ("0=10 CPI\r1=12 CPI") pairs each value with its
// title; a series ("Min=0\rMax=3\rStep=1\rDisplayAdd=1\rTitle= line") gives an
// arithmetic run of values with a common title and an optional length in
// millimetres.
#include "MenuModel.h"

#include "CommaText.h"
#include "GlobalStrings.h"
#include "Locale.h"
#include "ProfileFile.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace qv {
namespace {

// The cast keeps bytes above 127 positive; where char is signed they would compare as negative and
// be trimmed as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Turns each written "\r" (a backslash and the letter) into a line break between entries and masks
// tabs and blanks as "`" and "^", so that titles hold no blank when SplitCommaText runs. "0=10
// CPI\r1=12 CPI" becomes "0=10^CPI", CR LF, "1=12^CPI". RestoreRuleBlanks undoes the masking for
// each entry.
std::string PrepareRuleText(std::string_view rule) {
  std::string s;
  s.reserve(rule.size() + 16);
  for (std::size_t i = 0; i < rule.size(); ++i) {
    // A backslash that ends the text or stands before any other character is copied as it is.
    if (rule[i] == '\\' && i + 1 < rule.size() && rule[i + 1] == 'r') {
      s += "\r\n";
      ++i;
    } else {
      s += rule[i];
    }
  }
  // Leading blanks go before the masking below, because afterwards they would be "^" and no longer
  // count as blank.
  std::size_t lead = 0;
  while (lead < s.size() && IsBlankOrControl(s[lead])) ++lead;
  s.erase(0, lead);
  for (char& c : s) {
    if (c == '\t') c = '`';
    else if (c == ' ') c = '^';
  }
  return s;
}

// Integer as the rules write them: decimal with a sign, or hexadecimal after
// "$", "x" or "0x".
std::optional<std::int32_t> RuleInteger(std::string_view text) {
  return ParseProfileInteger(TrimBlanks(text));
}

std::string NotAnInteger(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

// A decimal number with the locale's separator; nullopt when unreadable.
std::optional<double> LocaleDecimal(std::string_view text, char separator) {
  std::string s(TrimBlanks(text));
  if (s.empty()) return std::nullopt;
  // With "," as separator "4,23" is read as 4.23, while "4.23" is refused rather than taken for a
  // number in another notation.
  for (char& c : s) {
    if (c == separator) c = '.';
    else if (c == '.' && separator != '.') return std::nullopt;
  }
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The whole text must be a number: "4.2mm" stops strtod early and gives nullopt.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

// Value of the first entry whose name (text before "=") matches.
std::optional<std::string> EntryValue(const std::vector<std::string>& entries, std::string_view name) {
  for (const auto& e : entries) {
    auto eq = e.find('=');
    if (eq != std::string::npos && EqualsNoCase(std::string_view(e).substr(0, eq), name))
      return e.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace

// The inverse of PrepareRuleText's masking, with both ends trimmed: "^10^CPI^" gives "10 CPI".
// Text of nothing but blanks gives an empty result.
void RestoreRuleBlanks(std::string_view text, std::string& result) {
  // "^" and "`" become a blank and a tab, so they are trimmed like them; the
  // ends are found first and only the rest is copied.
  auto trimmed = [](char c) { return c == '^' || c == '`' || IsBlankOrControl(c); };
  std::size_t b = 0, e = text.size();
  while (b < e && trimmed(text[b])) ++b;
  while (e > b && trimmed(text[e - 1])) --e;
  result.assign(text.substr(b, e - b));
  for (char& c : result) {
    if (c == '^') c = ' ';
    else if (c == '`') c = '\t';
  }
}

// Needs Title, RuleType and RuleString to be filled in already. A rule type other than ENUM or
// SERIAL, in any letter case, leaves the item with an empty table and a count of 0.
void MenuModel::ParseItemRule(MenuItem& item) {
  // The table is attached before anything can fail, since GetTitleFromValue dereferences Rule
  // without a check.
  auto values = std::make_shared<RuleValues>();
  item.nRuleValueCount = 0;
  item.Rule = values;

  std::vector<std::string> entries = SplitCommaText(PrepareRuleText(item.RuleString));
  std::string type = item.RuleType;
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  if (type == "ENUM") {
    std::size_t count = entries.size();
    // The limit counts the values of all items parsed so far, not just this one, and is tested
    // before the tables are allocated.
    if (m_ruleValuesLoaded + static_cast<std::int64_t>(count) > kMaxModelRuleValues)
      throw MenuError("The menu holds more than " + std::to_string(kMaxModelRuleValues) + " rule values");
    m_ruleValuesLoaded += static_cast<std::int64_t>(count);
    // Both tables get their full size first, so an entry with an unreadable value keeps 0 and its
    // title, and later entries keep their positions.
    values->RuleValue.assign(count, 0);
    values->RuleTitle.assign(count, std::string());
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& e = entries[i];
      auto eq = e.find('=');
      std::string name, title;
      // An entry without "=" counts as one with an empty value text and gets an empty title.
      RestoreRuleBlanks(eq == std::string::npos ? std::string_view() : std::string_view(e).substr(0, eq), name);
      if (auto v = RuleInteger(name)) {
        values->RuleValue[i] = *v;
      } else {
        ReportRuleFault(FormatTextInOrder(g_GlobalString.RuleEnumFault, {item.Title, std::to_string(i)}));
      }
      if (eq != std::string::npos) RestoreRuleBlanks(std::string_view(e).substr(eq + 1), title);
      values->RuleTitle[i] = std::move(title);
    }
    item.nRuleValueCount = static_cast<std::uint32_t>(count);
  } else if (type == "SERIAL") {
    // This only reports; parsing goes on, and the reads below throw if a required number cannot be
    // read.
    if (entries.size() < 4) {
      ReportRuleFault(FormatText(g_GlobalString.RuleSerialFault, item.Title));
    }
    // The entry is copied for the call, so the text being read does not lie in the string being
    // rewritten.
    for (auto& e : entries) RestoreRuleBlanks(std::string(e), e);
    auto integer = [&](const char* name) -> std::int64_t {
      std::string text = EntryValue(entries, name).value_or("");
      auto v = RuleInteger(text);
      if (!v) throw MenuError(NotAnInteger(text) + " (rule of \"" + item.Title + "\", " + name + ")");
      return *v;
    };
    // The numbers are 32-bit but held in 64 bits, so that the difference, the negated step and the
    // sums below cannot overflow.
    std::int64_t vMin = integer("Min");
    std::int64_t vMax = integer("Max");
    std::int64_t step = integer("Step");
    std::int64_t displayAdd = integer("DisplayAdd");
    char sep = GetDecimalSeparator();
    // The length is optional: a missing or unreadable factor becomes 0, which switches it off.
    double mm = LocaleDecimal(EntryValue(entries, "mmMultiply").value_or(""), sep).value_or(0.0);
    std::string title = EntryValue(entries, "Title").value_or("");

    // The series always runs upwards: swapped limits and a negative step give the same values as
    // the ordered ones.
    if (vMax < vMin) std::swap(vMin, vMax);
    if (step < 0) step = -step;
    if (step == 0)
      throw MenuError("Division by zero: the series rule of \"" + item.Title + "\" has Step=0");
    // Min=0, Max=10, Step=4 gives (10 - 0 + 4) / 4 = 3, for the values 0, 4 and 8. The count is
    // known before the loop, so an oversized series is refused without building it.
    std::int64_t count = (vMax - vMin + step) / step;
    if (count > kMaxRuleValues)
      throw MenuError("The series rule of \"" + item.Title + "\" has " + std::to_string(count) +
                     " values; at most " + std::to_string(kMaxRuleValues) + " are allowed");
    if (m_ruleValuesLoaded + count > kMaxModelRuleValues)
      throw MenuError("The menu holds more than " + std::to_string(kMaxModelRuleValues) + " rule values");
    m_ruleValuesLoaded += count;

    values->RuleValue.reserve(static_cast<std::size_t>(count));
    values->RuleTitle.reserve(static_cast<std::size_t>(count));
    bool withMm = mm > 0.001 || mm < -0.001;
    for (std::int64_t v = vMin; v <= vMax; v += step) {
      // DisplayAdd shifts only the number shown. With Min=0, DisplayAdd=1 and the title " line",
      // value 0 is titled "1 line" but stored as 0.
      std::string t = std::to_string(static_cast<std::int32_t>(v + displayAdd)) + title;
      if (withMm) {
        // + 0.0 turns a negative zero into 0.00 rather than -0.00.
        double length = static_cast<double>(v) * mm + 0.0;
        char buf[64];
        std::string_view suffix;
        // std::to_chars with a precision writes what "%.2f" writes, at a
        // fraction of snprintf's cost; only lengths too long for the buffer
        // take the slow way.
        auto res = std::to_chars(buf + 4, buf + sizeof buf - 5, length, std::chars_format::fixed, 2);
        // The number starts at buf + 4 and ends before the last five bytes, which leaves room for
        // the four characters put on either side. For v=2 and a factor of 4.23 the suffix is a tab
        // and " ( 8.46mm )".
        if (res.ec == std::errc()) {
          std::memcpy(buf, "\t ( ", 4);
          std::memcpy(res.ptr, "mm )", 4);
          suffix = std::string_view(buf, static_cast<std::size_t>(res.ptr + 4 - buf));
        } else {
          std::snprintf(buf, sizeof buf, "\t ( %.2fmm )", length);
          suffix = buf;
        }
        // Only the appended length gets the locale's separator; a dot in the common title stays.
        std::size_t at = t.size();
        t += suffix;
        for (std::size_t c = at; c < t.size(); ++c)
          if (t[c] == '.') t[c] = sep;
      }
      values->RuleValue.push_back(static_cast<std::int32_t>(v));
      values->RuleTitle.push_back(std::move(t));
    }
    item.nRuleValueCount = static_cast<std::uint32_t>(values->RuleValue.size());
  }
}

}  // namespace qv
