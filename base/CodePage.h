// The "ANSI" code page of the user's session and the conversions between it
// and UTF-8. Everything inside the program and the port library is UTF-8;
// files and printer texts in the ANSI code page are converted at the edges,
// by both with the same code page.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The locale name in force for a category: LC_ALL, else the category's own
// variable ("LC_MESSAGES", "LC_NUMERIC", "LC_TIME"), else LANG; an empty
// variable counts as unset. Empty when none is set.
std::string LocaleNameFor(const char* categoryVariable);

// "zh_TW.UTF-8@x" -> language "zh", territory "TW"; both empty for "".
void SplitLocaleName(const std::string& name, std::string& language, std::string& territory);

// The code page Windows would use as ANSI for the locale of LC_ALL, else
// LC_MESSAGES, else LANG: 936 for zh_CN and zh_SG, 950 for zh_TW, zh_HK and
// zh_MO, 932 ja, 949 ko, 1251 ru, else 1252.
unsigned GetAnsiCodePage();

// Conversions between an ANSI code page and UTF-8 (iconv). Bytes that cannot
// be converted become '?', one per input byte (never an error); pure ASCII
// is passed through as is, and so is every text when iconv does not know
// the code page.
std::string AnsiToUtf8(std::string_view ansi, unsigned codePage = GetAnsiCodePage());
std::string Utf8ToAnsi(std::string_view utf8, unsigned codePage = GetAnsiCodePage());

}  // namespace qv
