// Set commands: the printer's setting mode is opened, the items' set
// instructions with their values follow, and the settings are saved, all in
// one write. Composed as hex command text; HexStrToBytes turns it into bytes.
#pragma once

#include "MenuModel.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

// The item's SetInstruction (blanks and control characters trimmed) and its
// value bytes: 1 byte (a negative value as value + 256); 2 bytes low first,
// sign and magnitude; 3 bytes high first (the 24-bit selection mask; only in
// a single-item command); nothing for any other width. Values are kept
// within what their bytes can carry, so a value never shifts later pairs.
std::string SetCommandItemPart(const MenuItem& item, std::int32_t value, bool inGroup = false);

// EnterInstruction, the item part, InstructionTail, SaveInstruction.
std::string ComposeSetItemCommand(const MenuHeader& globals, const MenuItem& item, std::int32_t value);

struct GroupChoice {
  MenuItem item;
  std::optional<std::int32_t> value;  // none: the item was not chosen
};

// EnterInstruction, then for each chosen item its part and InstructionTail,
// in page order, then SaveInstruction: one enter and one save around all.
std::string ComposeSetGroupCommand(const MenuHeader& globals, const std::vector<GroupChoice>& choices);

}  // namespace qv
