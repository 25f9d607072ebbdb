// What the model makes of the command bytes and of a reply's framing: the
// set commands of items and groups, and where a reply's ReturnPrefix begins.
#include "MenuTestUtil.h"
#include "SetCommand.h"

using namespace qvtest;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Hex(const std::string& text) { return qv::HexStrToBytes(text); }

TEST(ReturnPrefix, FoundWhereItBegins) {
  // The key is present but empty, which replaces the default prefix instead of falling back to it.
  Loaded m("[GlobalSettings]\nReturnPrefix=\n");
  const std::uint8_t one[] = {0x00};
  EXPECT_EQ(m.model.FindReturnPrefix(one, 1), 0);   // empty prefix matches any reply
  EXPECT_EQ(m.model.FindReturnPrefix(one, 0), -1);  // but not no reply
  // No ReturnPrefix key, so the default 1B 1D 1E 05 03 is searched for; in at3 it starts at index
  // 3.
  Loaded d("[GlobalSettings]\nMenuVersion=0\n");
  const std::uint8_t zeros[8] = {};
  EXPECT_EQ(d.model.FindReturnPrefix(zeros, 8), -1);
  const std::uint8_t at3[] = {0, 0, 0, 0x1B, 0x1D, 0x1E, 0x05, 0x03};
  EXPECT_EQ(d.model.FindReturnPrefix(at3, 8), 3);
}

struct SetCase {
  std::uint32_t bytes;
  std::int32_t value;
  const char* part;
};

// One byte keeps the low eight bits. Two bytes go low byte first, a negative value as its
// magnitude with the top bit set: 300 is 0x012C, so 2C 01, and -5 is 05 80. Three bytes go high
// byte first, and width 0 sends the instruction alone.
TEST(SetCommand, ItemPartsByValueWidth) {
  const SetCase cases[] = {
      {1, 3, "1B 1D 1E 00 0B 03"},       {1, -2, "1B 1D 1E 00 0B FE"},    {1, -1, "1B 1D 1E 00 0B FF"},
      {2, 300, "1B 1D 1E 00 0B 2C 01"},  {2, -5, "1B 1D 1E 00 0B 05 80"}, {2, -1, "1B 1D 1E 00 0B 01 80"},
      {2, 32767, "1B 1D 1E 00 0B FF 7F"}, {3, 0xA00000, "1B 1D 1E 00 0B A0 00 00"},
      {0, 7, "1B 1D 1E 00 0B"},          {1, 0x1FF, "1B 1D 1E 00 0B FF"},  // kept within its byte
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.part);
    qv::MenuItem item;
    item.SetInstruction = " 1B 1D 1E 00 0B\r\n";
    item.nParameterByte = c.bytes;
    // Both sides are turned into bytes, so blanks and line ends in the hex text do not count.
    EXPECT_EQ(qv::HexStrToBytes(qv::SetCommandItemPart(item, c.value)), qv::HexStrToBytes(c.part));
  }
}

TEST(SetCommand, SingleAndGroupCommands) {
  qv::MenuHeader g;
  g.EnterInstruction = "1B 1D 1E 05 01 1B 1D 1F";
  g.SaveInstruction = "1B 1D 1E 05 02 1B 1D 1F";
  g.InstructionTail = "1B 1D 1F";
  qv::MenuItem s1, s2, flags;
  s1.SetInstruction = "1B 1D 1E 00 01";
  s1.nParameterByte = 1;
  s2.SetInstruction = "1B 1D 1E 00 02";
  s2.nParameterByte = 1;
  flags.SetInstruction = "1B 1D 1E 00 03";
  flags.nParameterByte = 3;
  EXPECT_EQ(qv::HexStrToBytes(qv::ComposeSetItemCommand(g, s1, 2)),
            Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 00 01 02 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F"));
  // Enter and save frame the whole group once, and each item sent gets its own tail. The
  // three-byte item contributes its instruction without value bytes, and the entry without a value
  // contributes nothing.
  EXPECT_EQ(qv::HexStrToBytes(qv::ComposeSetGroupCommand(g, {{s1, 2}, {flags, 5}, {s2, std::nullopt}, {s2, 5}})),
            Hex("1B 1D 1E 05 01 1B 1D 1F  1B 1D 1E 00 01 02 1B 1D 1F  1B 1D 1E 00 03 1B 1D 1F "
                "1B 1D 1E 00 02 05 1B 1D 1F  1B 1D 1E 05 02 1B 1D 1F"));
  // With no value to set, the enter and save instructions still go out.
  EXPECT_EQ(qv::HexStrToBytes(qv::ComposeSetGroupCommand(g, {{s1, std::nullopt}})),
            Hex("1B 1D 1E 05 01 1B 1D 1F 1B 1D 1E 05 02 1B 1D 1F"));
}

}  // namespace
