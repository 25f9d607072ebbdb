/*
 * Cuts a received byte stream into the frames of known commands. FrameInput collects the bytes and
 * FrameParser::Next takes one frame per call, moving the input's read position past it and past
 * any noise before it. Two PatternSearch objects inside the input remember how far the tail and
 * the frame start have been looked for, as offsets into the whole buffer. Append is where used
 * bytes are really removed, so it must shift both searches by the same amount, and it ends the
 * life of the views in an earlier Frame.
 */
#include "SimFrame.h"

#include <algorithm>

namespace qvsim {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// First occurrence of pattern beginning in [from, to), or npos.
std::size_t FindIn(std::string_view buf, std::string_view pattern, std::size_t from, std::size_t to) {
  // Also keeps `to - 1` below from wrapping when `to` is 0.
  if (from >= to) return npos;
  // Lets a match begin at to - 1 but no later: with `to` 10 and a 3-byte pattern, bytes 0 to 11
  // are searched.
  const std::size_t end = std::min(buf.size(), to - 1 + pattern.size());
  const std::size_t at = buf.substr(0, end).find(pattern, from);
  return at < to ? at : npos;
}

}  // namespace

std::size_t PatternSearch::Find(std::string_view buf, std::string_view pattern, std::size_t from) {
  if (from < m_lo) {
    // Before the part already searched: only that stretch is new.
    const std::size_t at = FindIn(buf, pattern, from, m_lo);
    // Holds for both outcomes: the stretch from here to the old m_lo is now known, whether or not
    // it had a hit.
    m_lo = from;
    if (at != npos) {
      m_hit = at;
      m_found = true;
      return at;
    }
  } else if (from > m_hit) {
    // All that is known lies before `from`, so the search starts over there. An offset between
    // m_lo and m_hit needs no reset.
    m_lo = m_hit = from;
    m_found = false;
  }
  if (m_found) return m_hit;
  // After a miss with 100 bytes held and a 3-byte pattern, m_hit moves to 98, the first place
  // where a cut pattern could begin.
  const std::size_t at = buf.find(pattern, m_hit);
  if (at != npos) {
    m_hit = at;
    m_found = true;
    return at;
  }
  // An occurrence can still begin where the buffer's end cuts the pattern.
  if (buf.size() + 1 >= pattern.size()) m_hit = std::max(m_hit, buf.size() + 1 - pattern.size());
  return npos;
}

// With m_lo 5 and m_hit 40, dropping 10 bytes leaves 0 and 30. If m_hit itself was dropped,
// nothing known remains.
void PatternSearch::Drop(std::size_t n) {
  if (m_hit < n) {
    Reset();
    return;
  }
  m_hit -= n;
  m_lo = m_lo > n ? m_lo - n : 0;
}

void FrameInput::Append(std::string_view data) {
  if (m_pos > 0) {
    m_bytes.erase(0, m_pos);
    m_tail.Drop(m_pos);
    m_start.Drop(m_pos);
    m_pos = 0;
  }
  m_bytes.append(data);
}

void FrameInput::Clear() {
  m_bytes.clear();
  m_pos = 0;
  m_tail.Reset();
  m_start.Reset();
}

// The clamp keeps m_pos within the buffer, as Size() subtracts it.
void FrameInput::Consume(std::size_t n) { m_pos = std::min(m_bytes.size(), m_pos + n); }

bool FrameParser::Next(FrameInput& in, bool atEnd, Frame* frame) const {
  const std::string_view all = in.m_bytes;
  const std::string_view tail = m_tail;
  std::size_t skipped = 0;
  while (in.m_pos < all.size()) {
    const std::size_t base = in.m_pos;
    const std::string_view b = all.substr(base);
    bool needMore = false;
    const Command* found = nullptr;
    std::size_t total = 0;
    std::string_view body;
    for (const Command& c : m_commands) {
      const std::string_view head = c.head;
      // Bytes that could grow into this longer head must wait, or a shorter head later in the list
      // would win too early.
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
        const auto length = static_cast<std::size_t>(c.bodyLength);
        if (b.size() < p + length + t) {
          if (!atEnd) {
            needMore = true;
            break;
          }
          continue;
        }
        if (c.tail && b.substr(p + length, t) != tail) continue;
        found = &c;
        body = b.substr(p, length);
        total = p + length + t;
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
          // The counted bytes are all here and no tail follows them, so more input cannot help
          // this command.
          wait = false;
        }
        if (c.kind == CommandKind::Read) {
          // Searches offsets of the whole buffer, hence `base`; the body below is cut relative to
          // `b` again.
          const std::size_t at = in.m_tail.Find(all, tail, base + p + 1);
          if (at != npos) {
            found = &c;
            body = b.substr(p + 1, at - base - p - 1);
            total = at - base + tail.size();
            break;
          }
        }
      }
      if (wait) {
        needMore = true;
        break;
      }
    }
    // The position stays put, so the next call tries this frame again from its head.
    if (needMore) break;
    if (found) {
      frame->command = found;
      frame->bytes = b.substr(0, total);
      frame->body = body;
      frame->skipped = skipped;
      in.Consume(total);
      return true;
    }

    // Not a command of this printer: an unknown frame is skipped up to its
    // tail (or the next frame start), anything else up to the next ESC.
    std::size_t skip;
    if (b.size() < kFrameStart.size() && kFrameStart.substr(0, b.size()) == b) {
      skip = atEnd ? b.size() : 0;
    } else if (b.substr(0, kFrameStart.size()) == kFrameStart) {
      // Starting behind the current frame start keeps it from being found as the next one.
      const std::size_t from = base + kFrameStart.size();
      const std::size_t s = in.m_start.Find(all, kFrameStart, from);
      const std::size_t t = in.m_tail.Find(all, tail, from);
      if (s != npos && (t == npos || s < t)) skip = s - base;
      else if (t != npos) skip = t - base + tail.size();
      else if (!atEnd && b.size() < kMaxFrameBytes) skip = 0;
      else skip = kFrameStart.size();
    } else {
      // Starts at 1 because the first byte may itself be an ESC that leads nowhere; at least one
      // byte is thus dropped.
      const std::size_t e = b.find('\x1B', 1);
      skip = e == npos ? b.size() : e;
    }
    if (skip == 0) break;
    in.Consume(skip);
    skipped += skip;
  }
  // Reported on failure too. The count starts at 0 on each call, so a caller wanting a total must
  // add them up.
  frame->skipped = skipped;
  return false;
}

}  // namespace qvsim
