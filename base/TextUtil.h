// Small text helpers used throughout the program and the port library: the
// one trimmer, the one unquoting of INI values, the one case-insensitive
// comparison of names, and the one guard that keeps a text on its line.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// What TrimBlanks drops from the ends of a text.
enum class TrimSet {
  Blanks,             // blanks, tabs and CRs (the profile-file rules)
  BlanksAndControls,  // every character up to the blank: also LF and the other control characters
};

// The text without the characters of `set` at either end. Inline: the
// profile parse calls it three times a line.
inline std::string_view TrimBlanks(std::string_view s, TrimSet set = TrimSet::Blanks) {
  auto drop = [set](char c) {
    return set == TrimSet::Blanks ? (c == ' ' || c == '\t' || c == '\r') : static_cast<unsigned char>(c) <= ' ';
  };
  std::size_t b = 0, e = s.size();
  while (b < e && drop(s[b])) ++b;
  while (e > b && drop(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// An INI value without the pair of quotes ('"' or '\'') around it; the
// value as it is when it has no such pair.
inline std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// ASCII case-insensitive equality.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The text with its control characters but the tab replaced by blanks, so
// that it cannot begin a new line of a file.
std::string OneLine(std::string_view text);

}  // namespace qv
