/*
 * Splits text in one forward pass, where each round reads one entry and then consumes at most one
 * comma.
 */
#include "CommaText.h"

namespace qv {
namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> entries;
  std::size_t p = 0, n = text.size();
  while (p < n && IsBlankOrControl(text[p])) ++p;
  while (p < n) {
    std::string entry;
    if (text[p] == '"') {
      ++p;
      // A missing closing quote lets the entry run to the end. Text right after a closing quote
      // starts a new entry: "a"b gives a and b.
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            entry += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        entry += text[p++];
      }
    } else {
      std::size_t start = p;
      while (p < n && !IsBlankOrControl(text[p]) && text[p] != ',') ++p;
      entry.assign(text.substr(start, p - start));
    }
    entries.push_back(std::move(entry));
    while (p < n && IsBlankOrControl(text[p])) ++p;
    if (p < n && text[p] == ',') {
      // The loop ends after this comma, so the empty last entry is added here: "a," gives a and an
      // empty entry.
      if (p + 1 == n) entries.emplace_back();
      ++p;
      while (p < n && IsBlankOrControl(text[p])) ++p;
    }
  }
  return entries;
}

}  // namespace qv
