// Values to be written to a printer and the set commands that carry them.
#pragma once

#include "ItemNames.h"
#include "MenuModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// One value to be written.
struct ValueChange {
  ItemRef Ref;
  std::int32_t Value = 0;
};

// The set commands for a list of changes, as they go to the printer: per
// page, the one- and two-byte items in one group command (one enter, one
// save; a single item alone as an item command), each three-byte item in a
// command of its own, whose mask the group command cannot carry.
struct ChangeCommand {
  std::string Hex;                   // hex command text
  std::vector<std::size_t> Changes;  // indices into the list of changes
};
std::vector<ChangeCommand> ComposeCommands(const MenuModel& model, const std::vector<ValueChange>& changes);

// The pages of the changes, in the order they first appear, each once.
std::vector<std::uint8_t> PagesOfChanges(const std::vector<ValueChange>& changes);
// The pages in the order they first appear, each once.
std::vector<std::uint8_t> UniquePages(const std::vector<std::uint8_t>& pages);

}  // namespace qv
