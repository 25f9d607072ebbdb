// The printer's side of a menu file: the registers the printer keeps (one per
// value code, holding the current value) and the table of commands it
// understands. Built from the same menu file that the printer hands out as its
// menu image, so the program and the printer agree on codes and widths.
//
// The protocol bytes are decoded here and in SimPrinter on purpose without
// the program's own encoders: a fault in those must not hide on both sides.
#pragma once

#include "SimFrame.h"
#include "SimLine.h"

#include <array>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

// Hex command text to bytes: blanks and tabs are ignored, every pair of
// hexadecimal digits is one byte, a pair that is not hexadecimal is skipped,
// a last unpaired digit is dropped.
Bytes HexToBytes(std::string_view text);
// Bytes as upper-case pairs separated by single blanks ("1B 1D 1E").
std::string BytesToHexLine(std::string_view bytes);

// One value the printer keeps.
struct Register {
  int code = -1;       // value code of the read request; -1: cannot be read
  int width = 1;       // value bytes in a read reply: 1, 2 or 3
  std::int32_t value = 0;
};

// Limits that keep a hostile menu file from exhausting memory.
inline constexpr std::size_t kMaxMenuFileBytes = 16u << 20;
inline constexpr int kMaxItemsPerPage = 512;

class SimMenu {
 public:
  // Loads the menu file; false with a message in *error when it cannot be
  // read or is larger than kMaxMenuFileBytes.
  bool Load(const std::string& path, std::string* error);

  // Index of the register read with this code, or -1.
  int FindRegister(int code) const;

  // The serial line as the printer's line items now say, each setting the
  // menu has no item for taken from `fixed`.
  LineSettings Line(const LineSettings& fixed) const;
  // Gives the item of this line setting the start value whose choice means
  // `meaning`. True when the menu has no such item (the setting is then
  // the fixed one); false when it has, but no choice of that meaning.
  bool SetLineStart(LineItem item, int meaning);
  // The item's choices as text ("1200, 2400"), for a message.
  std::string LineChoicesText(LineItem item) const;

  std::vector<Register> registers;
  std::vector<Command> commands;  // longest head first (longest match wins)
  Bytes returnPrefix;              // begins every value reply
  Bytes tail;                      // ends every frame (never empty)
  std::string printerName;         // GlobalSettings PrinterName, empty when absent
  std::string fileBytes;           // the menu file as stored, for the menu image

  // The items that set the serial line (the first of each kind).
  struct LineItemInfo {
    int reg = -1;  // -1: the menu has none
    std::vector<LineChoice> choices;
  };
  std::array<LineItemInfo, kLineItems> lineItems;

 private:
  // The register of the item, or -1 when it has neither command.
  int AddItem(std::string_view getText, std::string_view setText, int parameterCount,
              std::int32_t value);
  void AddCardGroup();
  void AddSetCommand(const Bytes& head, int reg, int width);

  // Lookups used while loading (the command table is sorted afterwards).
  std::vector<int> m_registerOfCode = std::vector<int>(256, -1);
  std::set<Bytes> m_heads;
};

}  // namespace qvsim
