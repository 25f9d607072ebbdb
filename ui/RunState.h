// What the windows are working on: the page they started on, the page shown,
// the item being set and the port file chosen in the main window's port
// list. It belongs to the windows of one printer and is passed to each of
// them.
#pragma once

#include "MenuModel.h"

#include <cstdint>
#include <string>

namespace qv::ui {

struct RunState {
  std::uint8_t startPage = kPageBase;
  std::uint8_t page = kPageBase;
  std::int32_t currentItem = 0;
  std::string portFile;
  // The program's options file; empty: the one beside the program.
  std::string optionsFile;
};

}  // namespace qv::ui
