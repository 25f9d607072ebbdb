// Conversion of a UTF-8 text into the form in which Windows tools store INI
// texts as resources. Used by the build tool embed_resource.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// UTF-16LE bytes with a byte-order mark and CR LF line ends: an initial UTF-8
// byte-order mark is dropped; LF, CR LF and a lone CR each become CR LF;
// characters above U+FFFF become surrogate pairs. Throws std::invalid_argument
// naming the byte offset when the text is not valid UTF-8 (overlong forms,
// encoded surrogates and values above U+10FFFF included).
std::string Utf8TextToUtf16Crlf(std::string_view utf8);

}  // namespace qv
