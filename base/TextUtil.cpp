/*
 * Compares and flattens text byte by byte, leaving the bytes of non-ASCII UTF-8 characters as they
 * are.
 */
#include "base/TextUtil.h"

namespace qv {
namespace {

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // most names are written alike
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and be
  // blanked.
  for (char& c : line)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = ' ';
  return line;
}

}  // namespace qv
