/*
 * Derives the session's code page from the locale variables and converts text between it and
 * UTF-8. The locale name is looked up, split and mapped to a number, which IconvName turns into
 * the name iconv is opened with.
 */
#include "base/CodePage.h"

#include "base/Environment.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

namespace qv {
namespace {

bool IsAscii(std::string_view s) {
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and pass for
  // ASCII.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Must name each page GetAnsiCodePage can return; a number not listed is treated as 1252.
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
// '?' (one per input byte) and conversion goes on. The output starts with
// room for the longest result of most texts and doubles when it is full.
std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t used = 0;
  while (srcLeft > 0) {
    // Recomputed each round, since growing the string may move its buffer.
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = static_cast<std::size_t>(dst - out.data());
    if (r != static_cast<std::size_t>(-1)) break;
    // A full buffer is also caught here because the '?' below needs a free byte; the same input is
    // then tried again.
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

}  // namespace

std::string LocaleNameFor(const char* categoryVariable) {
  for (const char* variable : {"LC_ALL", categoryVariable, "LANG"})
    if (auto value = EnvironmentValue(variable)) return *value;
  return {};
}

void SplitLocaleName(const std::string& name, std::string& language, std::string& territory) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  const std::size_t underscore = base.find('_');
  language = base.substr(0, underscore);
  territory = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
}

unsigned GetAnsiCodePage() {
  std::string language, territory;
  SplitLocaleName(LocaleNameFor("LC_MESSAGES"), language, territory);
  // A bare "zh" has no territory, matches neither inner test and ends at 1252.
  if (language == "zh") {
    if (territory == "CN" || territory == "SG") return 936;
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

}  // namespace qv
