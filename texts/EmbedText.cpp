/*
 * Normalises line ends byte by byte before the conversion to UTF-16LE; this needs no decoding,
 * since the CR and LF bytes never occur inside a multi-byte UTF-8 character.
 */
#include "EmbedText.h"

#include "base/Unicode.h"

#include <stdexcept>

namespace qv {

std::string Utf8TextToUtf16Crlf(std::string_view utf8) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  std::size_t skipped = 0;
  if (utf8.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    utf8.remove_prefix(kUtf8Bom.size());
    skipped = kUtf8Bom.size();
  }
  // The offset counts from after the mark: bad = 5 is reported as byte 8.
  if (const std::size_t bad = FirstInvalidUtf8(utf8); bad != kAllValid)
    throw std::invalid_argument("not valid UTF-8 at byte " + std::to_string(bad + skipped));
  std::string crlf;
  crlf.reserve(utf8.size() + utf8.size() / 16);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      crlf += "\r\n";
    } else {
      crlf += c;
    }
  }
  return "\xFF\xFE" + Utf8ToUtf16Le(crlf);
}

}  // namespace qv
