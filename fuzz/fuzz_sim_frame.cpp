// The simulator's framing of what a connection sends (FrameParser), fed in
// pieces as a socket delivers them. Its frames are checked against a plain
// framer kept here that applies the same rules by searching the whole
// buffer every time; the bytes held between reads must stay bounded, and
// the end of the connection must use up everything.
//
// Input: byte 0 chooses the frame tail (bits 0-1: 1B 1D 1F; 1F; 1B 1D 1E,
// the frame start itself; or 1 to 4 bytes taken from the input after byte
// 1) and whether the stream comes in one piece (bit 2); byte 1 seeds the
// piece sizes; the rest is the stream.
#include "FuzzCheck.h"
#include "SimFrame.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qvsim::Bytes;
using qvsim::Command;
using qvsim::CommandKind;

constexpr std::size_t npos = std::string_view::npos;

// The commands of a printer with the default menu and a few items: two set
// heads of which one starts the other, fixed bodies of 0 to 3 bytes, with
// and without tail; longest head first, as the simulator sorts them.
std::vector<Command> Commands() {
  auto cmd = [](CommandKind kind, std::string_view head, int body, bool tail) {
    Command c;
    c.kind = kind;
    c.head = Bytes(head);
    c.bodyLength = body;
    c.tail = tail;
    return c;
  };
  std::vector<Command> list = {
      cmd(CommandKind::Enter, "\x1B\x1D\x1E\x05\x01\x1B\x1D\x1F", 0, false),
      cmd(CommandKind::Save, "\x1B\x1D\x1E\x05\x02\x1B\x1D\x1F", 0, false),
      cmd(CommandKind::Set, std::string_view("\x1B\x1D\x1E\x00\x22\x03", 6), 1, true),
      cmd(CommandKind::Read, "\x1B\x1D\x1E\x05\x03", -1, true),
      cmd(CommandKind::ModelQuery, "\x1B\x1D\x1E\x04\x0F", -1, true),
      cmd(CommandKind::MenuQuery, "\x1B\x1D\x1E\x06\x03", 0, true),
      cmd(CommandKind::Set, std::string_view("\x1B\x1D\x1E\x00\x21", 5), 1, true),
      cmd(CommandKind::Set, std::string_view("\x1B\x1D\x1E\x00\x22", 5), 2, true),
      cmd(CommandKind::Set, std::string_view("\x1B\x1D\x1E\x00\x23", 5), 3, true),
      cmd(CommandKind::Set, "\x1B\x1D\x1E\x04\x13", 2, true),
      cmd(CommandKind::Measure, std::string_view("\x1B\x1D\x1E\x00\x1B", 5), 2, true),
  };
  std::stable_sort(list.begin(), list.end(),
                   [](const Command& a, const Command& b) { return a.head.size() > b.head.size(); });
  return list;
}

struct RefFrame {
  const Command* command = nullptr;
  std::size_t at = 0, size = 0;          // the frame within the buffer
  std::size_t bodyAt = 0, bodySize = 0;  // its body
};

// The rules of FrameParser::Next, written down plainly: every search runs
// over the whole rest of the buffer. `pos` is where framing stands.
bool RefNext(const std::vector<Command>& commands, std::string_view tail, std::string_view all,
             std::size_t& pos, bool atEnd, RefFrame* frame) {
  const std::string_view start = qvsim::kFrameStart;
  while (pos < all.size()) {
    const std::string_view b = all.substr(pos);
    for (const Command& c : commands) {
      const std::string_view head = c.head;
      if (b.size() < head.size()) {
        if (!atEnd && head.substr(0, b.size()) == b) return false;
        continue;
      }
      if (b.substr(0, head.size()) != head) continue;
      const std::size_t p = head.size();
      const std::size_t t = c.tail ? tail.size() : 0;
      std::size_t bodyAt = npos, bodySize = 0, size = 0;
      if (c.bodyLength >= 0) {
        const auto n = static_cast<std::size_t>(c.bodyLength);
        if (b.size() < p + n + t) {
          if (!atEnd) return false;
          continue;
        }
        if (c.tail && b.substr(p + n, t) != tail) continue;
        bodyAt = p, bodySize = n, size = p + n + t;
      } else {
        bool wait = !atEnd && b.size() < qvsim::kMaxFrameBytes;
        if (b.size() > p) {
          const std::size_t n = static_cast<unsigned char>(b[p]);
          if (b.size() >= p + 1 + n + t && b.substr(p + 1 + n, t) == tail) {
            bodyAt = p + 1, bodySize = n, size = p + 1 + n + t;
          } else {
            if (b.size() >= p + 1 + n + t) wait = false;
            const std::size_t at = c.kind == CommandKind::Read ? b.find(tail, p + 1) : npos;
            if (at != npos) bodyAt = p + 1, bodySize = at - p - 1, size = at + tail.size();
          }
        }
        if (bodyAt == npos) {
          if (wait) return false;
          continue;
        }
      }
      *frame = {&c, pos, size, pos + bodyAt, bodySize};
      pos += size;
      return true;
    }
    std::size_t skip;
    if (b.size() < start.size() && start.substr(0, b.size()) == b) {
      skip = atEnd ? b.size() : 0;
    } else if (b.substr(0, start.size()) == start) {
      const std::size_t t = b.find(tail, start.size());
      const std::size_t s = b.find(start, start.size());
      if (s != npos && (t == npos || s < t)) skip = s;
      else if (t != npos) skip = t + tail.size();
      else if (!atEnd && b.size() < qvsim::kMaxFrameBytes) skip = 0;
      else skip = start.size();
    } else {
      const std::size_t e = b.find('\x1B', 1);
      skip = e == npos ? b.size() : e;
    }
    if (skip == 0) return false;
    pos += skip;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const unsigned mode = static_cast<unsigned char>(in[0]);
  unsigned seed = static_cast<unsigned char>(in[1]);
  in.remove_prefix(2);
  Bytes tail;
  switch (mode & 3) {
    case 0: tail = "\x1B\x1D\x1F"; break;
    case 1: {
      const std::size_t n = std::min<std::size_t>(1 + (mode >> 4) % 4, in.size());
      tail = Bytes(in.substr(0, n));
      in.remove_prefix(n);
      break;
    }
    case 2: tail = "\x1F"; break;
    default: tail = Bytes(qvsim::kFrameStart); break;
  }
  if (tail.empty()) return 0;
  const bool onePiece = (mode & 4) != 0;

  const std::vector<Command> commands = Commands();
  std::size_t longestHead = 0;
  for (const Command& c : commands) longestHead = std::max(longestHead, c.head.size());
  const qvsim::FrameParser parser(commands, tail);
  qvsim::FrameInput input;

  Bytes ref;              // everything received, for the plain framer
  std::size_t refPos = 0;
  std::size_t used = 0;   // bytes the parser has framed or skipped
  auto drain = [&](bool atEnd) {
    qvsim::Frame frame;
    RefFrame want;
    for (;;) {
      const bool got = parser.Next(input, atEnd, &frame);
      const std::size_t before = refPos;
      const bool expected = RefNext(commands, tail, ref, refPos, atEnd, &want);
      QV_FUZZ_CHECK(got == expected);
      used += frame.skipped;
      if (!got) {
        QV_FUZZ_CHECK(used == refPos);
        break;
      }
      QV_FUZZ_CHECK(frame.command == want.command);
      QV_FUZZ_CHECK(want.at - before == frame.skipped);
      QV_FUZZ_CHECK(frame.bytes == std::string_view(ref).substr(want.at, want.size));
      QV_FUZZ_CHECK(frame.body == std::string_view(ref).substr(want.bodyAt, want.bodySize));
      // A frame is its head, the body within it, and the tail where it has one.
      QV_FUZZ_CHECK(frame.bytes.substr(0, frame.command->head.size()) == frame.command->head);
      QV_FUZZ_CHECK(frame.body.data() >= frame.bytes.data() + frame.command->head.size());
      QV_FUZZ_CHECK(frame.body.data() + frame.body.size() <= frame.bytes.data() + frame.bytes.size());
      if (frame.command->tail)
        QV_FUZZ_CHECK(frame.bytes.size() >= tail.size() &&
                      frame.bytes.substr(frame.bytes.size() - tail.size()) == tail);
      used += frame.bytes.size();
    }
    QV_FUZZ_CHECK(used + input.Size() == ref.size());
    // What waits for more is bounded, whatever came before.
    if (!atEnd) QV_FUZZ_CHECK(input.Size() < std::max(qvsim::kMaxFrameBytes, longestHead + 4 + tail.size()));
  };

  while (!in.empty()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = onePiece ? in.size() : std::min<std::size_t>(in.size(), 1 + (seed >> 16) % 300);
    input.Append(in.substr(0, piece));
    ref.append(in.substr(0, piece));
    in.remove_prefix(piece);
    drain(false);
  }
  drain(true);
  QV_FUZZ_CHECK(input.Size() == 0);
  return 0;
}
