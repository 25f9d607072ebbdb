#include "SimPrinter.h"

#include <algorithm>
#include <zlib.h>

namespace qvsim {
namespace {

const Bytes kFrameStart = "\x1B\x1D\x1E";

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
  session.m_In.append(data);
  return Process(session, false);
}

void TSimPrinter::End(TSimSession& session) {
  Process(session, true);
  session.m_In.clear();
  session.m_Pending.clear();
  session.m_bSettingMode = false;
}

Bytes TSimPrinter::TakeGreeting() { return std::exchange(m_Greeting, Bytes()); }

// Frames the bytes held by the session and runs every complete frame. A frame
// that could still grow into a longer command is waited for, unless the
// connection has ended (atEnd).
std::vector<Bytes> TSimPrinter::Process(TSimSession& session, bool atEnd) {
  std::vector<Bytes> replies;
  const Bytes& tail = m_Menu.tail;
  std::string_view all = session.m_In;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::string_view b = all.substr(pos);
    bool needMore = false;
    const TCommand* found = nullptr;
    std::size_t total = 0;
    std::string_view body;
    for (const TCommand& c : m_Menu.commands) {
      std::string_view head = c.head;
      if (b.size() < head.size()) {
        if (!atEnd && head.substr(0, b.size()) == b) {
          needMore = true;
          break;
        }
        continue;
      }
      if (b.substr(0, head.size()) != head) continue;
      const std::size_t p = head.size();
      const std::size_t t = c.tail ? tail.size() : 0;
      if (c.bodyLength >= 0) {
        if (b.size() < p + c.bodyLength + t) {
          if (!atEnd) {
            needMore = true;
            break;
          }
          continue;
        }
        if (c.tail && b.substr(p + c.bodyLength, t) != tail) continue;
        found = &c;
        body = b.substr(p, c.bodyLength);
        total = p + c.bodyLength + t;
        break;
      }
      // A count byte and that many bytes. A value read whose count disagrees
      // with the codes before the tail is answered for those codes.
      bool wait = !atEnd && b.size() < kMaxFrameBytes;
      if (b.size() > p) {
        const std::size_t n = static_cast<unsigned char>(b[p]);
        if (b.size() >= p + 1 + n + t) {
          if (b.substr(p + 1 + n, t) == tail) {
            found = &c;
            body = b.substr(p + 1, n);
            total = p + 1 + n + t;
            break;
          }
          wait = false;
        }
        if (c.kind == TCommandKind::Read) {
          std::size_t at = b.find(tail, p + 1);
          if (at != std::string_view::npos) {
            found = &c;
            body = b.substr(p + 1, at - p - 1);
            total = at + t;
            break;
          }
        }
      }
      if (wait) {
        needMore = true;
        break;
      }
    }
    if (needMore) break;
    if (found) {
      Bytes reply = Execute(session, *found, body);
      if (!reply.empty()) replies.push_back(std::move(reply));
      pos += total;
      continue;
    }

    // Not a command of this printer: an unknown frame is skipped up to its
    // tail (or the next frame start), anything else up to the next ESC.
    std::size_t skip;
    if (b.size() < kFrameStart.size() && std::string_view(kFrameStart).substr(0, b.size()) == b) {
      skip = atEnd ? b.size() : 0;
    } else if (b.substr(0, kFrameStart.size()) == kFrameStart) {
      std::size_t t = b.find(tail, kFrameStart.size());
      std::size_t s = b.find(kFrameStart, kFrameStart.size());
      if (s != std::string_view::npos && (t == std::string_view::npos || s < t)) skip = s;
      else if (t != std::string_view::npos) skip = t + tail.size();
      else if (!atEnd && b.size() < kMaxFrameBytes) skip = 0;
      else skip = kFrameStart.size();
    } else {
      std::size_t e = b.find('\x1B', 1);
      skip = e == std::string_view::npos ? b.size() : e;
    }
    if (skip == 0) break;
    pos += skip;
  }
  session.m_In.erase(0, pos);
  return replies;
}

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
    case TCommandKind::Read: return ValueReply(body);
    case TCommandKind::ModelQuery: return ModelReply(body);
    case TCommandKind::MenuQuery: return MenuReply();
    case TCommandKind::Set:
      // Outside setting mode a printer ignores set commands.
      if (session.m_bSettingMode && cmd.reg >= 0 && cmd.width > 0)
        session.m_Pending.emplace_back(cmd.reg, DecodeSetValue(body, cmd.width));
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
  Bytes out = kFrameStart + "\x04\x0F";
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
  Bytes out = kFrameStart + "\x06\x03";
  PutLE32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(2, '\0');
  if (m_Answers.menuSeparate) m_Greeting = std::move(payload);
  else out += payload;
  return out;
}

}  // namespace qvsim
