#include "Locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qv {
namespace {

std::string LocaleName() { return LocaleNameFor("LC_MESSAGES"); }

// "zh_TW.UTF-8@x" -> language "zh", territory "TW"
void SplitLocale(const std::string& name, std::string& lang, std::string& territory) {
  std::string base = name.substr(0, name.find_first_of(".@"));
  auto us = base.find('_');
  lang = base.substr(0, us);
  territory = us == std::string::npos ? "" : base.substr(us + 1);
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

const char* IconvName(unsigned codePage) {
  switch (codePage) {
    case 936: return "CP936";
    case 950: return "CP950";
    case 932: return "CP932";
    case 949: return "CP949";
    case 1251: return "CP1251";
    default: return "CP1252";
  }
}

// Converts with iconv; an unconvertible or incomplete sequence is replaced by
// '?' (one per input byte) and conversion goes on.
std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: skip one input byte and put a '?' in its place.
    if (dstLeft < 1) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    *dst++ = '?';
    --dstLeft;
    ++src;
    --srcLeft;
  }
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}

}  // namespace

std::string LocaleNameFor(const char* categoryVariable) {
  for (const char* var : {"LC_ALL", categoryVariable, "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return {};
}

std::string FormatLocalDateTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buf[128] = {};
  const std::string name = LocaleNameFor("LC_TIME");
  locale_t loc = name.empty() ? static_cast<locale_t>(0)
                              : newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    strftime_l(buf, sizeof buf, "%x %X", &tm, loc);
    freelocale(loc);
  } else {
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  }
  return buf;
}

std::uint16_t GetSystemDefaultLangID() {
  std::string lang, territory;
  SplitLocale(LocaleName(), lang, territory);
  if (lang == "zh") {
    if (territory == "TW") return 0x0404;
    if (territory == "HK") return 0x0C04;
    if (territory == "MO") return 0x1404;
    if (territory == "CN") return 0x0804;
    if (territory == "SG") return 0x1004;
  }
  if (lang == "ja") return 0x0411;
  if (lang == "ko") return 0x0412;
  return 0x0409;
}

unsigned GetAnsiCodePage() {
  std::string lang, territory;
  SplitLocale(LocaleName(), lang, territory);
  if (lang == "zh") {
    if (territory == "CN" || territory == "SG") return 936;
    if (territory == "TW" || territory == "HK" || territory == "MO") return 950;
  }
  if (lang == "ja") return 932;
  if (lang == "ko") return 949;
  if (lang == "ru") return 1251;
  return 1252;
}

std::string AnsiToUtf8(std::string_view ansi, unsigned codePage) {
  if (IsAscii(ansi)) return std::string(ansi);
  return Convert(ansi, "UTF-8", IconvName(codePage));
}

std::string Utf8ToAnsi(std::string_view utf8, unsigned codePage) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(utf8, IconvName(codePage), "UTF-8");
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  // Measured first, then written through a pointer: appending byte by byte
  // costs a capacity check each, and room for the longest result (three
  // bytes a unit) is more memory than a large file should take.
  std::size_t n = bytes.size() / 2;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t length = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        length += 4;
        ++i;
        continue;
      }
    }
    length += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;  // a lone surrogate becomes U+FFFD, 3 bytes
  }
  std::string out(length, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
    if (u < 0x80) {
      *o++ = static_cast<unsigned char>(u);
      continue;
    }
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        std::uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
        *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    if (u < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
      *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
      *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto put = [&out](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    std::uint32_t c = p[i];
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    std::uint32_t cp = extra > 0 ? c & (0x3F >> extra) : c;
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      ok = i + k < n && (p[i + k] & 0xC0) == 0x80;
      if (ok) cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (!ok) {
      put(0xFFFD);
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

char GetDecimalSeparator() {
  const std::string name = LocaleNameFor("LC_NUMERIC");
  if (name.empty()) return '.';
  // Loading a locale maps its files, and unmapping them stops every core to
  // flush its TLB; a menu load asks once per series rule. So the answer is
  // kept for the last locale name asked about.
  static std::mutex mutex;
  static std::string lastName;
  static char lastSep = '.';
  std::lock_guard<std::mutex> lock(mutex);
  if (!lastName.empty() && lastName == name) return lastSep;
  char sep = '.';
  locale_t loc = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    if (radix && radix[0] && !radix[1]) sep = radix[0];
    freelocale(loc);
  }
  lastName = name;
  lastSep = sep;
  return sep;
}

namespace {

// Length of the valid UTF-8 sequence at i, or 0 when the bytes there are no
// such sequence (bad lead or continuation byte, cut short, overlong form,
// surrogate, beyond U+10FFFF).
std::size_t Utf8SequenceAt(const unsigned char* p, std::size_t n, std::size_t i) {
  unsigned c = p[i];
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  bool ok = len > 0 && i + len <= n;
  for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
  if (ok && len == 2) ok = c >= 0xC2;
  if (ok && len == 3) {
    unsigned cp = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6);
    ok = cp >= 0x800 && !(cp >= 0xD800 && cp < 0xE000);
  }
  if (ok && len == 4) {
    unsigned cp = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12);
    ok = cp >= 0x10000 && cp <= 0x10FFFF;
  }
  return ok ? len : 0;
}

// Position of the first invalid byte, or n when the whole text is valid.
// ASCII, most of any menu file, is skipped eight bytes at a time.
std::size_t FirstInvalidUtf8(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    std::size_t len = Utf8SequenceAt(p, n, i);
    if (!len) return i;
    i += len;
  }
  return n;
}

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t valid = FirstInvalidUtf8(p, n);
  if (valid == n) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  out.append(text.substr(0, valid));
  for (std::size_t i = valid; i < n;) {
    std::size_t len = Utf8SequenceAt(p, n, i);
    bool ok = len > 0;
    if (ok) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view Utf8Prefix(std::string_view utf8, std::size_t n) {
  if (utf8.size() <= n) return utf8;  // no more characters than bytes
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      if (chars == n) return utf8.substr(0, i);
      ++chars;
    }
  }
  return utf8;
}

}  // namespace qv
