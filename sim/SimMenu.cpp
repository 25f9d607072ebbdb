/*
 * Builds the printer's registers and command table from a menu file, then answers questions about
 * the serial line from those registers. Load adds the fixed commands first, then the items of each
 * page, and last the card settings; since a head belongs to whoever claims it first, that order
 * decides which definition wins. AddItem, AddCardGroup and AddSetCommand share two lookups,
 * m_registerOfCode and m_heads. Commands and line items refer to registers by index, so registers
 * are appended during a load and never reordered.
 */
#include "SimMenu.h"

#include "ProfileFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace qvsim {
namespace {

// The -1 for any other character is what lets HexToBytes recognise a bad pair and skip it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The card settings of a passbook printer. They are answered even when the
// menu file does not list them; a menu that defines one of these codes or set
// heads takes it over.
struct CardRegister {
  int code;
  int width;
  std::int32_t value;
  const char* setHead;  // nullptr: measured, never set
};
constexpr CardRegister kCardRegisters[] = {
    {0x4B, 2, 0, "1B 1D 1E 04 13"},  // top of form for cut sheets, 1/60 inch
    {0x0A, 1, 0, "1B 1D 1E 00 0B"},  // left margin, 1/10 inch
    {0x0F, 1, 7, "1B 1D 1E 00 10"},  // copy mode, 7 = automatic
    {0x4D, 2, 0, "1B 1D 1E 00 1A"},  // height of the opened passbook page, 1/60 inch
    {0x4E, 2, 0, nullptr},           // height found by the last measurement
};
constexpr char kMeasureHead[] = "1B 1D 1E 00 1B";  // followed by 00 00

}  // namespace

Bytes HexToBytes(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t') digits += c;
  Bytes out;
  // The bound i + 1 drops an unpaired end: "1B 1" becomes the digits 1B1, i = 0 yields 1B, and at
  // i = 2 the test 3 < 3 fails.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
    if (hi >= 0 && lo >= 0) out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string BytesToHexLine(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  // Read as unsigned char because a signed char from 80 up would be negative and index kDigits out
  // of range.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int SimMenu::FindRegister(int code) const {
  return code >= 0 && code < 256 ? m_registerOfCode[code] : -1;
}

void SimMenu::AddSetCommand(const Bytes& head, int reg, int width) {
  // The insert both tests and claims the head. A register made for a rejected command stays, so
  // its value can still be read.
  if (head.empty() || !m_heads.insert(head).second) return;  // the first definition wins
  Command c;
  c.kind = CommandKind::Set;
  c.head = head;
  c.bodyLength = width;
  c.reg = reg;
  c.width = width;
  commands.push_back(c);
}

int SimMenu::AddItem(std::string_view getText, std::string_view setText, int parameterCount,
                      std::int32_t value) {
  // A parameter count outside 1 to 3 still gives a register, one byte wide, but its set command
  // gets width 0, which SimPrinter::Execute accepts without storing anything.
  const bool known = parameterCount >= 1 && parameterCount <= 3;
  Bytes get = HexToBytes(getText), set = HexToBytes(setText);
  if (get.empty() && set.empty()) return -1;
  int reg = -1;
  // Just a one-byte get text names a value code. With any other length the register gets code -1:
  // it can be set but not read.
  if (get.size() == 1) reg = FindRegister(static_cast<unsigned char>(get[0]));
  // An item whose code is already known shares that register; the width and default of the first
  // item stay in force.
  if (reg < 0) {
    Register r;
    r.code = get.size() == 1 ? static_cast<unsigned char>(get[0]) : -1;
    r.width = known ? parameterCount : 1;
    r.value = value;
    registers.push_back(r);
    reg = static_cast<int>(registers.size() - 1);
    if (r.code >= 0) m_registerOfCode[r.code] = reg;
  }
  AddSetCommand(set, reg, known ? parameterCount : 0);
  return reg;
}

LineSettings SimMenu::Line(const LineSettings& fixed) const {
  LineSettings line = fixed;
  // Call this only after checking that the item's reg is not -1, since it indexes registers with
  // it.
  auto meaning = [&](LineItem item) -> std::optional<int> {
    const LineItemInfo& info = lineItems[static_cast<int>(item)];
    const std::int32_t value = registers[info.reg].value;
    for (const LineChoice& c : info.choices)
      if (c.value == value) return c.meaning;
    return std::nullopt;
  };
  if (lineItems[static_cast<int>(LineItem::Baud)].reg >= 0) line.baud = meaning(LineItem::Baud);
  if (lineItems[static_cast<int>(LineItem::Bits)].reg >= 0) line.bits = meaning(LineItem::Bits);
  if (lineItems[static_cast<int>(LineItem::Parity)].reg >= 0) {
    auto m = meaning(LineItem::Parity);
    // A value outside the choices clears the setting instead of falling back to the fixed one, so
    // the line then matches no host.
    line.parity = m ? std::optional<Parity>(static_cast<Parity>(*m)) : std::nullopt;
  }
  if (lineItems[static_cast<int>(LineItem::Flow)].reg >= 0) {
    auto m = meaning(LineItem::Flow);
    line.flow = m ? std::optional<Flow>(static_cast<Flow>(*m)) : std::nullopt;
  }
  return line;
}

bool SimMenu::SetLineStart(LineItem item, int meaning) {
  const LineItemInfo& info = lineItems[static_cast<int>(item)];
  if (info.reg < 0) return true;
  for (const LineChoice& c : info.choices) {
    // When several choices share a meaning, the first one listed supplies the value.
    if (c.meaning == meaning) {
      registers[info.reg].value = c.value;
      return true;
    }
  }
  return false;
}

std::string SimMenu::LineChoicesText(LineItem item) const {
  std::string out;
  for (const LineChoice& c : lineItems[static_cast<int>(item)].choices) {
    if (!out.empty()) out += ", ";
    switch (item) {
      case LineItem::Baud:
      case LineItem::Bits: out += std::to_string(c.meaning); break;
      case LineItem::Parity: out += ParityName(static_cast<Parity>(c.meaning)); break;
      case LineItem::Flow: out += FlowName(static_cast<Flow>(c.meaning)); break;
    }
  }
  return out;
}

void SimMenu::AddCardGroup() {
  for (const CardRegister& c : kCardRegisters) {
    // A code the menu has defined keeps its register with its width and value; the card's set
    // command is then aimed at that register, unless its head is taken.
    int reg = FindRegister(c.code);
    if (reg < 0) {
      registers.push_back(Register{c.code, c.width, c.value});
      reg = static_cast<int>(registers.size() - 1);
      m_registerOfCode[c.code] = reg;
    }
    if (c.setHead) AddSetCommand(HexToBytes(c.setHead), reg, c.width);
  }
  Bytes measure = HexToBytes(kMeasureHead);
  if (m_heads.insert(measure).second) {
    Command c;
    c.kind = CommandKind::Measure;
    c.head = measure;
    c.bodyLength = 2;
    // The loop above has made sure that a register for 4E exists, so this lookup cannot give -1.
    c.reg = FindRegister(0x4E);
    commands.push_back(c);
  }
}

bool SimMenu::Load(const std::string& path, std::string* error) {
  struct stat st {};
  // Refusing anything but a regular file before opening it keeps a directory or a pipe from being
  // read, and a pipe could block.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot read the menu file " + path;
    return false;
  }
  // Checked before the buffer is sized, so an oversized file never causes the allocation.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxMenuFileBytes) {
    *error = "the menu file " + path + " is larger than 16 MiB";
    return false;
  }
  {
    std::ifstream in(path, std::ios::binary);
    std::string data;
    data.resize(static_cast<std::size_t>(st.st_size));
    // A file that has shrunk since stat fails here. The data goes to a local string first, so
    // every failing return leaves the menu loaded before untouched.
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
      *error = "cannot read the menu file " + path;
      return false;
    }
    fileBytes = std::move(data);
  }
  qv::ProfileFile ini = qv::ProfileFile::FromBytes(fileBytes);

  const char* g = "GlobalSettings";
  printerName = ini.ReadString(g, "PrinterName", "");
  returnPrefix = HexToBytes(ini.ReadString(g, "ReturnPrefix", "1B 1D 1E 05 03"));
  tail = HexToBytes(ini.ReadString(g, "InstructionTail", "1B 1D 1F"));
  // Covers an InstructionTail that is present but holds no valid hex pair.
  if (tail.empty()) tail = HexToBytes("1B 1D 1F");

  // These are reset together: lineItems and m_registerOfCode hold indices into registers, and a
  // stale head in m_heads would block its command on a second load.
  registers.clear();
  commands.clear();
  lineItems = {};
  m_registerOfCode.assign(256, -1);
  m_heads.clear();
  // A body of -1 has no fixed length. Enter and save are entered without a tail because their
  // default texts already end in 1B 1D 1F.
  auto fixed = [&](CommandKind kind, Bytes head, int body, bool withTail) {
    if (head.empty() || !m_heads.insert(head).second) return;
    Command c;
    c.kind = kind;
    c.head = std::move(head);
    c.bodyLength = body;
    c.tail = withTail;
    commands.push_back(c);
  };
  fixed(CommandKind::Enter, HexToBytes(ini.ReadString(g, "EnterInstruction", "1B 1D 1E 05 01 1B 1D 1F")), 0, false);
  fixed(CommandKind::Save, HexToBytes(ini.ReadString(g, "SaveInstruction", "1B 1D 1E 05 02 1B 1D 1F")), 0, false);
  fixed(CommandKind::Read, HexToBytes(ini.ReadString(g, "GetInstructionClass", "1B 1D 1E 05 03")), -1, true);
  fixed(CommandKind::ModelQuery, HexToBytes("1B 1D 1E 04 0F"), -1, true);
  fixed(CommandKind::MenuQuery, HexToBytes("1B 1D 1E 06 03"), 0, true);

  std::vector<std::pair<std::string, std::string>> pages = {
      {"BaseSection", "BaseItem"}, {"AdvanceSection", "AdvanceItem"},
      {"MaintenanceSection", "MaintenanceItem"}};
  for (int n = 1; n <= 64; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "SubGroup%02d", n);
    pages.emplace_back(name, std::string(name) + "Item");
  }
  for (const auto& [section, prefix] : pages) {
    // Bounds the work for any ItemCount: -3 becomes 0 and 9999 becomes 512, so the 67 pages give
    // at most 34304 items.
    int count = std::clamp(ini.ReadInteger(section, "ItemCount", 0), 0, kMaxItemsPerPage);
    for (int n = 1; n <= count; ++n) {
      char num[16];
      // Two digits are a minimum, so the names run BaseItem01, BaseItem99, BaseItem100.
      std::snprintf(num, sizeof num, "%02d", n);
      std::string item = prefix + num;
      const int reg =
          AddItem(ini.ReadString(item, "GetInstruction", ""), ini.ReadString(item, "SetInstruction", ""),
                  ini.ReadInteger(item, "ParameterCount", 1), ini.ReadInteger(item, "Default", 0));
      // An item of the serial line: its choices say what its values mean.
      const auto lineItem = LineItemOfName(ini.ReadString(item, "Name", ""));
      if (reg >= 0 && lineItem && lineItems[static_cast<int>(*lineItem)].reg < 0) {
        // With neither rule the choices stay empty, and Line then reports this setting without a
        // value.
        auto rule = ini.Find(item, "Rule.EN");
        if (!rule) rule = ini.Find(item, "Rule");
        lineItems[static_cast<int>(*lineItem)] = {reg, ParseLineChoices(*lineItem, rule.value_or(""))};
      }
    }
  }
  // Must follow the items, otherwise the card settings would claim codes and heads that the menu
  // defines itself.
  AddCardGroup();
  // A short head may be the beginning of a longer one, so the longer has to be tried first.
  // Sorting moves commands but not registers, which keeps every reg index valid.
  std::stable_sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) {
    return a.head.size() > b.head.size();
  });
  return true;
}

}  // namespace qvsim
