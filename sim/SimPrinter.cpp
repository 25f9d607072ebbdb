/*
 * Turns the bytes of a connection into printer replies. Take stores them in the session; Run,
 * RunOne and End draw frames from there through the parser and hand each to Execute, which changes
 * state or builds a reply. Set values wait in the session until a save writes them to the
 * registers, which all sessions share, as they do the greeting and the read-back flag. The menu
 * image is built once, in the constructor, and the fault switches in m_answers alter replies as
 * they are made.
 */
#include "SimPrinter.h"

#include <algorithm>
#include <zlib.h>

namespace qvsim {
namespace {

const Bytes kFrameHead(kFrameStart);

constexpr std::uint32_t kOversizedInflatedSize = 32u << 20;  // announced by oversized-image
constexpr std::uint32_t kOversizedLength = 40000;            // announced and sent by oversized-length

// Lowest byte first, whatever the host's byte order: 40000 is 9C40 and goes out as 40 9C 00 00.
void PutLE32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

Bytes BuildMenuImage(const std::string& file, const SimAnswers& answers) {
  // Goes in as the room available, the worst case for this input, and comes back as the length
  // used, hence the resize below.
  uLongf packedSize = compressBound(static_cast<uLong>(file.size()));
  Bytes packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(file.data()), static_cast<uLong>(file.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    packedSize = 0;
  packed.resize(packedSize);
  // The zlib header fills bytes 0 and 1, so byte 2 holds the type bits of the first block.
  if (answers.badImage && packed.size() > 2)
    packed[2] = static_cast<char>(packed[2] | 0x06);  // first deflate block: reserved type 3

  Bytes image = "QV";
  image += '\x01';
  // Added as a character, because a string literal would end at the zero byte.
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
      // Two bytes carry a sign bit and a 15-bit magnitude, low byte first: -5 becomes 8005 and is
      // sent as 05 80. Anything below -32767 is held at that limit.
      std::uint32_t w = value < 0 ? (std::min<std::uint32_t>(0u - v, 0x7FFF) | 0x8000) : (v & 0xFFFF);
      out += static_cast<char>(w & 0xFF);
      out += static_cast<char>(w >> 8);
      break;
    }
    case 3:
      // Three bytes go highest first, the reverse of the two-byte form, and have no sign: 010203
      // is sent as 01 02 03.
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
    // Bytes missing from a short body count as 0.
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  };
  switch (width) {
    case 2: {
      std::int32_t w = b(0) | (b(1) << 8);
      // Reverses EncodeValue: 05 80 gives 8005, the top bit is set, and the result is -5.
      return (w & 0x8000) ? -(w & 0x7FFF) : w;
    }
    case 3: return (b(0) << 16) | (b(1) << 8) | b(2);
    default: return b(0);
  }
}

SimPrinter::SimPrinter(SimMenu menu, SimAnswers answers)
    : m_menu(std::move(menu)), m_answers(std::move(answers)) {
  // ModelReply sends the name's length in a single byte.
  if (m_answers.model.size() > 255) m_answers.model.resize(255);
  // Uses m_menu because the parameter has been moved from. m_parser is built from m_menu too, so
  // m_menu must stay declared before it.
  m_menuImage = BuildMenuImage(m_menu.fileBytes, m_answers);
}

std::vector<Bytes> SimPrinter::Receive(SimSession& session, std::string_view data) {
  std::vector<Bytes> replies;
  Take(session, data);
  // The cast gives the largest size_t, in effect no budget.
  Run(session, static_cast<std::size_t>(-1), &replies);
  return replies;
}

void SimPrinter::Take(SimSession& session, std::string_view data) { session.m_in.Append(data); }

bool SimPrinter::Run(SimSession& session, std::size_t budget, std::vector<Bytes>* replies) {
  std::size_t given = 0;
  Frame frame;
  // Tested before each frame: with a budget of 100 and replies of 60 bytes, the second brings the
  // total to 120 and the loop ends. Frames without a reply use up nothing.
  while (given < budget) {
    if (!m_parser.Next(session.m_in, false, &frame)) return true;
    Bytes reply = Execute(session, *frame.command, frame.body);
    given += reply.size();
    if (!reply.empty()) replies->push_back(std::move(reply));
  }
  return false;
}

bool SimPrinter::RunOne(SimSession& session, Bytes* reply) {
  Frame frame;
  if (!m_parser.Next(session.m_in, false, &frame)) return false;
  *reply = Execute(session, *frame.command, frame.body);
  return true;
}

// Passing true tells the parser that no more bytes will come. The frames run before the pending
// values are cleared, so a save among them still reaches the registers.
void SimPrinter::End(SimSession& session) {
  Frame frame;
  while (m_parser.Next(session.m_in, true, &frame)) Execute(session, *frame.command, frame.body);
  session.m_in.Clear();
  session.m_pending.clear();
  session.m_settingMode = false;
}

void SimPrinter::Drop(SimSession& session) {
  session.m_in.Clear();
  session.m_pending.clear();
  session.m_settingMode = false;
}

Bytes SimPrinter::TakeGreeting() { return std::exchange(m_greeting, Bytes()); }

Bytes SimPrinter::Execute(SimSession& session, const Command& cmd, std::string_view body) {
  switch (cmd.kind) {
    case CommandKind::Enter:
      // A repeated enter keeps the values already pending.
      session.m_settingMode = true;
      return {};
    case CommandKind::Save:
      // Values are applied in the order received, so the last one for a register wins. A save
      // outside setting mode changes no register.
      if (session.m_settingMode)
        for (const auto& [reg, value] : session.m_pending) m_menu.registers[reg].value = value;
      session.m_pending.clear();
      session.m_settingMode = false;
      return {};
    case CommandKind::Read:
      // The exchange clears the flag as it tests it, so one read goes unanswered and the next is
      // served.
      if (std::exchange(m_readBackDue, false)) return {};
      return ValueReply(body);
    case CommandKind::ModelQuery: return ModelReply(body);
    case CommandKind::MenuQuery: return MenuReply();
    case CommandKind::Set:
      // Outside setting mode a printer ignores set commands.
      if (session.m_settingMode && cmd.reg >= 0 && cmd.width > 0) {
        session.m_pending.emplace_back(cmd.reg, DecodeSetValue(body, cmd.width));
        m_readBackDue = m_answers.noReadBack;
      }
      return {};
    case CommandKind::Measure:
      // Takes effect at once in the shared register, with no setting mode or save needed.
      if (cmd.reg >= 0) m_menu.registers[cmd.reg].value = m_answers.measuredHeight;
      return {};
  }
  return {};
}

// ReturnPrefix, record count, then per known code: code, width, value; tail.
Bytes SimPrinter::ValueReply(std::string_view codes) const {
  Bytes records;
  int count = 0;
  for (unsigned char code : codes) {
    int reg = m_menu.FindRegister(code);
    // Unknown codes are left out of both records and count, and 255 is the most the count byte can
    // hold. For the code 0A at width 1 and value 0, the reply is the prefix, 01, 0A 01 00 and the
    // tail.
    if (reg < 0 || count == 255) continue;
    const Register& r = m_menu.registers[reg];
    records += static_cast<char>(code);
    records += static_cast<char>(r.width);
    records += EncodeValue(r.value, r.width);
    ++count;
  }
  Bytes out = m_menu.returnPrefix;
  out += static_cast<char>(count);
  // The count still states the records that are held back.
  if (m_answers.shortReply) return out;
  out += records;
  out += m_menu.tail;
  return out;
}

// 1B 1D 1E 04 0F, CRC-32 of the challenge (LSB first), 00 00, name length,
// name, tail.
Bytes SimPrinter::ModelReply(std::string_view challenge) const {
  // For the challenge "123456789" the CRC is CBF43926, sent as 26 39 F4 CB; an empty challenge
  // gives 0.
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(challenge.data()), static_cast<uInt>(challenge.size())));
  // Inverting every bit guarantees a value that differs from the right one.
  if (m_answers.badCrc) crc = ~crc;
  Bytes out = kFrameHead + "\x04\x0F";
  PutLE32(out, crc);
  out.append(2, '\0');
  out += static_cast<char>(m_answers.model.size());
  out += m_answers.model;
  out += m_menu.tail;
  return out;
}

// 1B 1D 1E 06 03, length L (LE), 00 00, then the L image bytes unless they
// are to follow on the next connection.
Bytes SimPrinter::MenuReply() {
  // A copy, so that the faults below leave m_menuImage as built.
  Bytes payload = m_menuImage;
  if (m_answers.emptyMenu) payload.clear();
  // Follows the emptying, so with both faults set the payload is 40000 zero bytes. An image longer
  // than that is not cut.
  if (m_answers.oversizedLength) payload.resize(std::max<std::size_t>(payload.size(), kOversizedLength), '\0');
  Bytes out = kFrameHead + "\x06\x03";
  // The length must be written before the payload is moved away, and it is announced even when the
  // image comes later.
  PutLE32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(2, '\0');
  // A greeting not yet taken is replaced by the newer one.
  if (m_answers.menuSeparate) m_greeting = std::move(payload);
  else out += payload;
  return out;
}

}  // namespace qvsim
