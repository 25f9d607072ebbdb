#include "SimPrinter.h"

#include <algorithm>
#include <zlib.h>

namespace qvsim {
namespace {

const Bytes kFrameHead(kFrameStart);

constexpr std::uint32_t kOversizedInflatedSize = 32u << 20;  // announced by oversized-image
constexpr std::uint32_t kOversizedLength = 40000;            // announced and sent by oversized-length

void PutLE32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

Bytes BuildMenuImage(const std::string& file, const TSimAnswers& answers) {
  uLongf packedSize = compressBound(static_cast<uLong>(file.size()));
  Bytes packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(file.data()), static_cast<uLong>(file.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    packedSize = 0;
  packed.resize(packedSize);
  if (answers.badImage && packed.size() > 2)
    packed[2] = static_cast<char>(packed[2] | 0x06);  // first deflate block: reserved type 3

  Bytes image = "QV";
  image += '\x01';
  image += '\x00';
  PutLE32(image, answers.oversizedImage ? kOversizedInflatedSize
                                        : static_cast<std::uint32_t>(file.size()));
  image.append(8, '\0');
  image += packed;
  return image;
}

}  // namespace

Bytes EncodeValue(std::int32_t value, int width) {
  Bytes out;
  auto v = static_cast<std::uint32_t>(value);
  switch (width) {
    case 2: {
      std::uint32_t w = value < 0 ? (std::min<std::uint32_t>(0u - v, 0x7FFF) | 0x8000) : (v & 0xFFFF);
      out += static_cast<char>(w & 0xFF);
      out += static_cast<char>(w >> 8);
      break;
    }
    case 3:
      out += static_cast<char>((v >> 16) & 0xFF);
      out += static_cast<char>((v >> 8) & 0xFF);
      out += static_cast<char>(v & 0xFF);
      break;
    default:
      out += static_cast<char>(v & 0xFF);
  }
  return out;
}

std::int32_t DecodeSetValue(std::string_view bytes, int width) {
  auto b = [&](std::size_t i) -> std::int32_t {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  };
  switch (width) {
    case 2: {
      std::int32_t w = b(0) | (b(1) << 8);
      return (w & 0x8000) ? -(w & 0x7FFF) : w;
    }
    case 3: return (b(0) << 16) | (b(1) << 8) | b(2);
    default: return b(0);
  }
}

TSimPrinter::TSimPrinter(TSimMenu menu, TSimAnswers answers)
    : m_Menu(std::move(menu)), m_Answers(std::move(answers)) {
  if (m_Answers.model.size() > 255) m_Answers.model.resize(255);
  m_MenuImage = BuildMenuImage(m_Menu.fileBytes, m_Answers);
}

std::vector<Bytes> TSimPrinter::Receive(TSimSession& session, std::string_view data) {
  std::vector<Bytes> replies;
  Take(session, data);
  Run(session, static_cast<std::size_t>(-1), &replies);
  return replies;
}

void TSimPrinter::Take(TSimSession& session, std::string_view data) { session.m_In.Append(data); }

bool TSimPrinter::Run(TSimSession& session, std::size_t budget, std::vector<Bytes>* replies) {
  std::size_t given = 0;
  TFrame frame;
  while (given < budget) {
    if (!m_Parser.Next(session.m_In, false, &frame)) return true;
    Bytes reply = Execute(session, *frame.command, frame.body);
    given += reply.size();
    if (!reply.empty()) replies->push_back(std::move(reply));
  }
  return false;
}

void TSimPrinter::End(TSimSession& session) {
  TFrame frame;
  while (m_Parser.Next(session.m_In, true, &frame)) Execute(session, *frame.command, frame.body);
  session.m_In.Clear();
  session.m_Pending.clear();
  session.m_bSettingMode = false;
}

Bytes TSimPrinter::TakeGreeting() { return std::exchange(m_Greeting, Bytes()); }

Bytes TSimPrinter::Execute(TSimSession& session, const TCommand& cmd, std::string_view body) {
  switch (cmd.kind) {
    case TCommandKind::Enter:
      session.m_bSettingMode = true;
      return {};
    case TCommandKind::Save:
      if (session.m_bSettingMode)
        for (const auto& [reg, value] : session.m_Pending) m_Menu.registers[reg].value = value;
      session.m_Pending.clear();
      session.m_bSettingMode = false;
      return {};
    case TCommandKind::Read:
      if (std::exchange(m_bReadBackDue, false)) return {};
      return ValueReply(body);
    case TCommandKind::ModelQuery: return ModelReply(body);
    case TCommandKind::MenuQuery: return MenuReply();
    case TCommandKind::Set:
      // Outside setting mode a printer ignores set commands.
      if (session.m_bSettingMode && cmd.reg >= 0 && cmd.width > 0) {
        session.m_Pending.emplace_back(cmd.reg, DecodeSetValue(body, cmd.width));
        m_bReadBackDue = m_Answers.noReadBack;
      }
      return {};
    case TCommandKind::Measure:
      if (cmd.reg >= 0) m_Menu.registers[cmd.reg].value = m_Answers.measuredHeight;
      return {};
  }
  return {};
}

// ReturnPrefix, record count, then per known code: code, width, value; tail.
Bytes TSimPrinter::ValueReply(std::string_view codes) const {
  Bytes records;
  int count = 0;
  for (unsigned char code : codes) {
    int reg = m_Menu.FindRegister(code);
    if (reg < 0 || count == 255) continue;
    const TRegister& r = m_Menu.registers[reg];
    records += static_cast<char>(code);
    records += static_cast<char>(r.width);
    records += EncodeValue(r.value, r.width);
    ++count;
  }
  Bytes out = m_Menu.returnPrefix;
  out += static_cast<char>(count);
  if (m_Answers.shortReply) return out;
  out += records;
  out += m_Menu.tail;
  return out;
}

// 1B 1D 1E 04 0F, CRC-32 of the challenge (LSB first), 00 00, name length,
// name, tail.
Bytes TSimPrinter::ModelReply(std::string_view challenge) const {
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(challenge.data()), static_cast<uInt>(challenge.size())));
  if (m_Answers.badCrc) crc = ~crc;
  Bytes out = kFrameHead + "\x04\x0F";
  PutLE32(out, crc);
  out.append(2, '\0');
  out += static_cast<char>(m_Answers.model.size());
  out += m_Answers.model;
  out += m_Menu.tail;
  return out;
}

// 1B 1D 1E 06 03, length L (LE), 00 00, then the L image bytes unless they
// are to follow on the next connection.
Bytes TSimPrinter::MenuReply() {
  Bytes payload = m_MenuImage;
  if (m_Answers.emptyMenu) payload.clear();
  if (m_Answers.oversizedLength) payload.resize(std::max<std::size_t>(payload.size(), kOversizedLength), '\0');
  Bytes out = kFrameHead + "\x06\x03";
  PutLE32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(2, '\0');
  if (m_Answers.menuSeparate) m_Greeting = std::move(payload);
  else out += payload;
  return out;
}

}  // namespace qvsim
