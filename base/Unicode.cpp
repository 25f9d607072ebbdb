#include "base/Unicode.h"

#include <cstdint>
#include <cstring>

namespace qv {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr char32_t kReplacement = 0xFFFD;

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at p[i], its code point in cp; 0 when
// the bytes there are no valid sequence (the rules in Unicode.h).
inline std::size_t DecodeUtf8At(const unsigned char* p, std::size_t n, std::size_t i, char32_t& cp) {
  const unsigned c = p[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c < 0xC2) return 0;  // continuation byte, or lead of an overlong pair
  if (c < 0xE0) {
    if (i + 1 >= n || !IsContinuation(p[i + 1])) return 0;
    cp = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F);
    return 2;
  }
  if (c < 0xF0) {
    if (i + 2 >= n || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2])) return 0;
    if (c == 0xE0 && p[i + 1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[i + 1] >= 0xA0) return 0;  // surrogate
    cp = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    return 3;
  }
  if (c < 0xF5) {
    if (i + 3 >= n || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2]) || !IsContinuation(p[i + 3]))
      return 0;
    if (c == 0xF0 && p[i + 1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && p[i + 1] >= 0x90) return 0;  // above U+10FFFF
    cp = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
    return 4;
  }
  return 0;
}

inline bool EightAscii(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & kHighBits) == 0;
}

// Four UTF-16LE units at p all below U+0080.
inline bool FourAsciiUnits(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0xFF80FF80FF80FF80ull) == 0;
}

inline char32_t UnitAt(const unsigned char* p, std::size_t i) {
  return static_cast<char32_t>(p[2 * i] | (p[2 * i + 1] << 8));
}

inline unsigned char* PutUtf8(unsigned char* o, char32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<unsigned char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
    *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
    *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
    *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  }
  return o;
}

inline unsigned char* PutUtf16Le(unsigned char* o, char32_t cp) {
  auto unit = [&o](char32_t u) {
    *o++ = static_cast<unsigned char>(u & 0xFF);
    *o++ = static_cast<unsigned char>(u >> 8);
  };
  if (cp >= 0x10000) {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  } else {
    unit(cp);
  }
  return o;
}

// The code point of the UTF-16 unit (or surrogate pair) at unit i, and the
// number of units it takes; a lone surrogate is U+FFFD.
inline std::size_t DecodeUtf16At(const unsigned char* p, std::size_t n, std::size_t i, char32_t& cp) {
  const char32_t u = UnitAt(p, i);
  if (u < 0xD800 || u >= 0xE000) {
    cp = u;
    return 1;
  }
  if (u < 0xDC00 && i + 1 < n) {
    const char32_t lo = UnitAt(p, i + 1);
    if (lo >= 0xDC00 && lo < 0xE000) {
      cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      return 2;
    }
  }
  cp = kReplacement;
  return 1;
}

}  // namespace

std::size_t FirstInvalidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  char32_t cp;
  while (i < n) {
    // ASCII, most of any menu or profile, is passed eight bytes at a time.
    if (i + 8 <= n && EightAscii(p + i)) {
      i += 8;
      continue;
    }
    const std::size_t len = DecodeUtf8At(p, n, i, cp);
    if (!len) return i;
    i += len;
  }
  return kAllValid;
}

std::string SanitizeUtf8(std::string_view text) {
  const std::size_t valid = FirstInvalidUtf8(text);
  if (valid == kAllValid) return std::string(text);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n + 16);
  out.append(text.substr(0, valid));
  char32_t cp;
  for (std::size_t i = valid; i < n;) {
    if (std::size_t len = DecodeUtf8At(p, n, i, cp)) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += kReplacementUtf8;
      ++i;
    }
  }
  return out;
}

void SanitizeUtf8InPlace(std::string& text) {
  if (FirstInvalidUtf8(text) != kAllValid) text = SanitizeUtf8(std::string_view(text));
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  // Room measured first, then written through a pointer: appending byte by
  // byte costs a capacity check each, and room for the longest result (three
  // bytes a unit) is more memory than a large file should take. The measure
  // takes every unit alone (a surrogate pair as 3 + 3 bytes for its 4), so it
  // is a few bytes too large at most, and needs no branch. Runs of ASCII are
  // written four units at a time.
  const std::size_t n = bytes.size() / 2;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t room = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned u = p[2 * i] | (p[2 * i + 1] << 8);
    room += 1 + (u >= 0x80) + (u >= 0x800);
  }
  std::string out(room, '\0');
  auto* const begin = reinterpret_cast<unsigned char*>(out.data());
  auto* o = begin;
  char32_t cp;
  for (std::size_t i = 0; i < n;) {
    if (i + 4 <= n && FourAsciiUnits(p + 2 * i)) {
      const unsigned char* q = p + 2 * i;
      o[0] = q[0];
      o[1] = q[2];
      o[2] = q[4];
      o[3] = q[6];
      o += 4;
      i += 4;
      continue;
    }
    i += DecodeUtf16At(p, n, i, cp);
    o = PutUtf8(o, cp);
  }
  out.resize(static_cast<std::size_t>(o - begin));
  return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  // No input byte gives more than two output bytes (a four-byte sequence
  // gives four), so this room always suffices.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::string out(2 * n, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  char32_t cp;
  for (std::size_t i = 0; i < n;) {
    std::size_t len = DecodeUtf8At(p, n, i, cp);
    if (!len) {
      cp = kReplacement;
      len = 1;
    }
    o = PutUtf16Le(o, cp);
    i += len;
  }
  out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if (!IsContinuation(c)) ++n;
  return n;
}

std::string_view Utf8Prefix(std::string_view utf8, std::size_t n) {
  if (utf8.size() <= n) return utf8;  // no more characters than bytes
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (!IsContinuation(static_cast<unsigned char>(utf8[i]))) {
      if (chars == n) return utf8.substr(0, i);
      ++chars;
    }
  }
  return utf8;
}

}  // namespace qv
