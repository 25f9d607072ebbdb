// Comma text: a list written the way a comma-delimited string list reads it.
// Blanks and control characters separate entries as commas do; an entry that
// begins with a quotation mark runs to the matching one and may hold commas
// and blanks ("" inside stands for one quote); two commas enclose an empty
// entry and a comma at the very end adds one. A NUL ends the text.
// Item rules and the list of local ports are written this way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace qv
