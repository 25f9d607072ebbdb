// The printer's side of a menu file: the registers the printer keeps (one per
// value code, holding the current value) and the table of commands it
// understands. Built from the same menu file that the printer hands out as its
// menu image, so the program and the printer agree on codes and widths.
//
// The protocol bytes are decoded here and in SimPrinter on purpose without
// the program's own encoders: a fault in those must not hide on both sides.
#pragma once

#include "SimFrame.h"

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

  std::vector<Register> registers;
  std::vector<Command> commands;  // longest head first (longest match wins)
  Bytes returnPrefix;              // begins every value reply
  Bytes tail;                      // ends every frame (never empty)
  std::string printerName;         // GlobalSettings PrinterName, empty when absent
  std::string fileBytes;           // the menu file as stored, for the menu image

 private:
  void AddItem(std::string_view getText, std::string_view setText, int parameterCount,
               std::int32_t value);
  void AddCardGroup();
  void AddSetCommand(const Bytes& head, int reg, int width);

  // Lookups used while loading (the command table is sorted afterwards).
  std::vector<int> m_registerOfCode = std::vector<int>(256, -1);
  std::set<Bytes> m_heads;
};

}  // namespace qvsim
