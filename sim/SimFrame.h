// Framing of what a connection sends: the commands a printer knows (a head,
// a body, the frame tail) found in a byte stream that may hold noise,
// unknown frames and frames cut anywhere between two writes. No I/O and no
// knowledge of what a command does; SimPrinter runs the frames.
//
// The work is linear in the bytes received: every search for a tail or a
// frame start goes on where the last one stopped, however the bytes arrive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

using Bytes = std::string;  // raw protocol bytes

enum class CommandKind { Enter, Save, Read, ModelQuery, MenuQuery, Set, Measure };

// A command is recognised by its head; a body follows (fixed length, or a
// count byte and that many bytes), then the frame tail when `tail` is set.
struct Command {
  CommandKind kind = CommandKind::Set;
  Bytes head;
  int bodyLength = 0;  // -1: a count byte followed by that many bytes
  bool tail = true;
  int reg = -1;        // Set and Measure: index of the register written
  int width = 0;       // Set: value bytes after the head (0 to 3)
};

// Every frame starts with these bytes.
inline constexpr std::string_view kFrameStart{"\x1B\x1D\x1E", 3};
// A frame that could still complete is waited for only while fewer bytes
// than this are held; beyond it, it is taken as it is or skipped.
inline constexpr std::size_t kMaxFrameBytes = 4096;

// Where a pattern next begins in a growing buffer. Asked again for the same
// or a later offset, it goes on from where it stopped instead of searching
// the buffer again.
class PatternSearch {
 public:
  // Offset of the first occurrence of `pattern` at or after `from`, or npos
  // when none begins in `buf` yet.
  std::size_t Find(std::string_view buf, std::string_view pattern, std::size_t from);
  // The first n bytes of the buffer have been dropped.
  void Drop(std::size_t n);
  void Reset() { *this = PatternSearch(); }

 private:
  // No occurrence begins in [m_lo, m_hit); one begins at m_hit when m_found,
  // otherwise m_hit is where the search goes on.
  std::size_t m_lo = 0;
  std::size_t m_hit = 0;
  bool m_found = false;
};

// The bytes of one connection not yet framed.
class FrameInput {
 public:
  void Append(std::string_view data);
  // Bytes held that are not yet framed.
  std::size_t Size() const { return m_bytes.size() - m_pos; }
  void Clear();

 private:
  friend class FrameParser;
  void Consume(std::size_t n);

  Bytes m_bytes;          // from m_pos on: not yet framed
  std::size_t m_pos = 0;  // the bytes before are used up (dropped at the next Append)
  PatternSearch m_tail;
  PatternSearch m_start;
};

// One frame of a known command. The body points into the input: valid until
// the input is changed.
struct Frame {
  const Command* command = nullptr;
  std::string_view bytes;   // the whole frame, head to tail
  std::string_view body;    // within it: after the head (and count byte), before the tail
  std::size_t skipped = 0;  // bytes dropped before it (noise, unknown frames)
};

class FrameParser {
 public:
  // `commands` longest head first (the longest match wins); `tail` not
  // empty. Both are kept by reference and must outlive the parser.
  FrameParser(const std::vector<Command>& commands, const Bytes& tail)
      : m_commands(commands), m_tail(tail) {}

  // Takes the next frame of a known command from the input, dropping the
  // noise and unknown frames before it. False when the bytes held end
  // before one is complete; with atEnd (nothing more will come) the held
  // bytes are then used up, and frames that were waited for are taken as
  // they are.
  //
  // Rules, at each place in the input, the longest head first:
  //  - fixed body: the head, that many bytes, the tail when the command has
  //    one; a wrong tail means it is not this command;
  //  - counted body: the head, a count byte n, n bytes, the tail. When the
  //    tail is not after the n bytes, a value read ends at the first tail
  //    after its head (its body is what comes before it);
  //  - not a command: an unknown frame (frame start) is dropped up to the
  //    next frame start or past its tail, whichever comes first; any other
  //    byte up to the next ESC.
  // A frame that may still complete is waited for while fewer than
  // kMaxFrameBytes are held from its start.
  bool Next(FrameInput& in, bool atEnd, Frame* frame) const;

 private:
  const std::vector<Command>& m_commands;
  const Bytes& m_tail;
};

}  // namespace qvsim
