// The port library's texts are 8-bit ANSI: in the code page Windows would use
// for the user's locale, which the program converts them from on receipt.
// These are the conversions the library needs for texts it reads from files.
#pragma once

#include <string>
#include <string_view>

namespace vxr {

// The ANSI code page of the locale of LC_ALL, else LC_MESSAGES, else LANG (an
// empty variable counts as unset): 936 for zh_CN and zh_SG, 950 for zh_TW,
// zh_HK and zh_MO, 932 ja, 949 ko, 1251 ru, else 1252. The program decodes
// the library's texts with the same code page.
unsigned AnsiCodePage();

// Conversions between that code page and UTF-8. Bytes that cannot be
// converted become '?' (never an error); pure ASCII is passed through as is.
std::string AnsiToUtf8(std::string_view ansi, unsigned codePage);
std::string Utf8ToAnsi(std::string_view utf8, unsigned codePage);

// UTF-16LE bytes (without byte-order mark) as UTF-8. An unpaired surrogate
// becomes U+FFFD; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace vxr
