// Language and code page of the user's session, and the text conversions that
// follow from them. Everything inside the program is UTF-8; files and printer
// texts in the "ANSI" code page are converted at the edges.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "Unicode.h"  // the codec, which these conversions complete

namespace qv {

// The locale name in force for a category: LC_ALL, else the category's own
// variable ("LC_MESSAGES", "LC_NUMERIC", "LC_TIME"), else LANG; an empty
// variable counts as unset. Empty when none is set.
std::string LocaleNameFor(const char* categoryVariable);

// Local date and time in the short date and long time form of the user's
// time locale ("%x %X"); ISO form when that locale is not installed.
std::string FormatLocalDateTime(std::time_t when);

// Windows language identifier for the locale of LC_ALL, else LC_MESSAGES,
// else LANG (an empty variable counts as unset): zh_TW 0x0404, zh_HK 0x0C04,
// zh_MO 0x1404, zh_CN 0x0804, zh_SG 0x1004, ja 0x0411, ko 0x0412, else 0x0409.
std::uint16_t GetSystemDefaultLangID();

// The code page Windows would use as ANSI for that locale: 936, 950, 932, 949,
// 1251 (ru) or 1252.
unsigned GetAnsiCodePage();

// Conversions between the ANSI code page and UTF-8. Bytes that cannot be
// converted become '?' (never an error); pure ASCII is passed through as is.
std::string AnsiToUtf8(std::string_view ansi, unsigned codePage = GetAnsiCodePage());
std::string Utf8ToAnsi(std::string_view utf8, unsigned codePage = GetAnsiCodePage());

// The decimal separator of the user's numeric locale (LC_ALL, else
// LC_NUMERIC, else LANG); '.' when that locale is not installed.
char GetDecimalSeparator();

}  // namespace qv
