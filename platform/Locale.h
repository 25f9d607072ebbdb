// The user's session as Windows would name it: its language, its date and
// time, its decimal separator; with the code page and the text conversions
// of the base library, which follow from the same locale.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "base/CodePage.h"  // the code page and its conversions
#include "base/Unicode.h"   // the codec, which those conversions complete

namespace qv {

// Local date and time in the short date and long time form of the user's
// time locale ("%x %X"); ISO form when that locale is not installed.
std::string FormatLocalDateTime(std::time_t when);

// Windows language identifier for the locale of LC_ALL, else LC_MESSAGES,
// else LANG (an empty variable counts as unset): zh_TW 0x0404, zh_HK 0x0C04,
// zh_MO 0x1404, zh_CN 0x0804, zh_SG 0x1004, ja 0x0411, ko 0x0412, else 0x0409.
std::uint16_t GetSystemDefaultLangID();

// The decimal separator of the user's numeric locale (LC_ALL, else
// LC_NUMERIC, else LANG); '.' when that locale is not installed.
char GetDecimalSeparator();

}  // namespace qv
