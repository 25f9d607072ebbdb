#include "Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>

namespace qv {
namespace {

std::string LocaleName() { return LocaleNameFor("LC_MESSAGES"); }

}  // namespace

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
  SplitLocaleName(LocaleName(), lang, territory);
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
