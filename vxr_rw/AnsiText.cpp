/*
 * Picks a code page from the locale variables and converts text between it, UTF-8 and UTF-16LE.
 * AnsiToUtf8 and Utf8ToAnsi return ASCII unchanged and hand other text to Convert, which runs
 * iconv under the name IconvName gives the code page. Utf16LeToUtf8 decodes by itself and needs
 * neither iconv nor a code page. No state is kept between calls; AnsiCodePage reads the
 * environment afresh each time.
 */
#include "AnsiText.h"

#include "Environment.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace vxr {
namespace {

// Enough of a test for the double-byte code pages too: their second bytes can lie below 0x80, but
// their lead bytes cannot.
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
// '?' (one per input byte) and conversion goes on. The text unchanged when
// iconv does not know the code page.
std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Kept as an offset, not a pointer, because the resize below may move the buffer. iconv has
    // already advanced src and srcLeft past what it converted, so the next round continues there.
    used = static_cast<std::size_t>(dst - out.data());
    if (r != static_cast<std::size_t>(-1)) break;
    // The test for a full buffer also guarantees room for the '?' written below.
    if (errno == E2BIG || dstLeft == 0) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: one input byte becomes '?'.
    out[used++] = '?';
    ++src;
    --srcLeft;
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

// "zh_TW.UTF-8@x" -> language "zh", territory "TW".
void SplitLocale(const std::string& name, std::string& language, std::string& territory) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  const std::size_t underscore = base.find('_');
  language = base.substr(0, underscore);
  territory = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
}

// Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

unsigned AnsiCodePage() {
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = EnvironmentValue(variable);
    if (!locale.empty()) break;
  }
  std::string language, territory;
  SplitLocale(locale, language, territory);
  if (language == "zh") {
    if (territory == "CN" || territory == "SG") return 936;
    // "zh" with another territory, or with none, falls through to 1252.
    if (territory == "TW" || territory == "HK" || territory == "MO") return 950;
  }
  if (language == "ja") return 932;
  if (language == "ko") return 949;
  if (language == "ru") return 1251;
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
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  // Putting the unit together from bytes works at any alignment and on any host byte order.
  auto unit = [p](std::size_t i) { return static_cast<std::uint32_t>(p[2 * i] | (p[2 * i + 1] << 8)); };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips the
      // low surrogate just used.
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
      continue;
    }
    // Only surrogates without a partner get here, since pairs were handled above.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace vxr
