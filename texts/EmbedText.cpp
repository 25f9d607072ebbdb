#include "EmbedText.h"

#include <stdexcept>

namespace qv {
namespace {

void PutUtf16(std::string& out, unsigned unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

[[noreturn]] void FailUtf8(std::size_t at) {
  throw std::invalid_argument("not valid UTF-8 at byte " + std::to_string(at));
}

}  // namespace

std::string Utf8TextToUtf16Crlf(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  std::size_t i = 0;
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < utf8.size()) {
    const std::size_t start = i;
    unsigned char c = static_cast<unsigned char>(utf8[i++]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i < utf8.size() && utf8[i] == '\n') ++i;
      PutUtf16(out, '\r');
      PutUtf16(out, '\n');
      continue;
    }
    unsigned cp;
    int more;
    if (c < 0x80) {
      cp = c;
      more = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      more = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      more = 3;
    } else {
      FailUtf8(start);
    }
    for (int k = 0; k < more; ++k) {
      if (i >= utf8.size()) FailUtf8(start);
      unsigned char d = static_cast<unsigned char>(utf8[i++]);
      if ((d & 0xC0) != 0x80) FailUtf8(start);
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      FailUtf8(start);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      PutUtf16(out, 0xD800 + (cp >> 10));
      PutUtf16(out, 0xDC00 + (cp & 0x3FF));
    } else {
      PutUtf16(out, cp);
    }
  }
  return out;
}

}  // namespace qv
