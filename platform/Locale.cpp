#include "Locale.h"

#include "Environment.h"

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
  for (const char* var : {"LC_ALL", categoryVariable, "LANG"})
    if (auto v = EnvironmentValue(var)) return *v;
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

}  // namespace qv
