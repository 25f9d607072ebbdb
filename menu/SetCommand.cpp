/*
 * Builds set commands as hex text by joining instructions from the menu with value bytes. Both
 * composers get each item's bytes from SetCommandItemPart and add the enter, tail and save
 * instructions around them.
 */
#include "SetCommand.h"

namespace qv {
namespace {

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string SetCommandItemPart(const MenuItem& item, std::int32_t value, bool inGroup) {
  std::string text = Trimmed(item.SetInstruction);
  switch (item.nParameterByte) {
    case 1: {
      auto b = static_cast<std::uint32_t>(value < 0 ? value + 256 : value) & 0xFF;
      text += " " + HexByte(b);
      break;
    }
    case 2: {
      // The sign goes into bit 15: -5 becomes 0x8005 and is sent as "05 80", which TwoByteValue
      // reads back as -5. Widening to 64 bits lets even INT32_MIN be negated.
      std::uint32_t w = value < 0 ? (static_cast<std::uint32_t>(-static_cast<std::int64_t>(value)) + 32768u)
                                  : static_cast<std::uint32_t>(value);
      w &= 0xFFFF;
      text += " " + HexByte(w & 0xFF) + " " + HexByte(w >> 8);
      break;
    }
    case 3:
      // In a group the mask bytes are left out, so only the SetInstruction is sent.
      if (!inGroup) {
        auto mask = static_cast<std::uint32_t>(value);
        text += " " + HexByte((mask >> 16) & 0xFF) + " " + HexByte((mask >> 8) & 0xFF) + " " + HexByte(mask & 0xFF);
      }
      break;
    default: break;
  }
  return text;
}

std::string ComposeSetItemCommand(const MenuHeader& g, const MenuItem& item, std::int32_t value) {
  return g.EnterInstruction + " " + SetCommandItemPart(item, value) + " " + g.InstructionTail + " " +
         g.SaveInstruction;
}

std::string ComposeSetGroupCommand(const MenuHeader& g, const std::vector<GroupChoice>& choices) {
  std::string text = g.EnterInstruction + " ";
  // With no item chosen, only the enter and save instructions remain.
  for (const GroupChoice& c : choices)
    if (c.value) text += SetCommandItemPart(c.item, *c.value, true) + " " + g.InstructionTail + " ";
  return text + g.SaveInstruction;
}

}  // namespace qv
