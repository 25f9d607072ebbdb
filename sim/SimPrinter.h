// The printer itself: it holds the register values between connections and
// turns the frames received on one connection into its replies. No sockets
// and no clocks here; SimServer carries the bytes and applies the timing
// faults.
#pragma once

#include "SimMenu.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvsim {

// Faults and options that change what the printer says (not when).
struct SimAnswers {
  std::string model;              // name in the model reply (at most 255 bytes)
  int measuredHeight = 201;       // 1/60 inch; 201 is 85.0 mm
  bool menuSeparate = false;      // the image follows on the next connection
  bool badCrc = false;            // model reply carries a wrong CRC
  bool badImage = false;          // the compressed data cannot be inflated
  bool oversizedImage = false;    // the image header announces 32 MiB
  bool oversizedLength = false;   // the menu reply announces and sends 40000 bytes
  bool emptyMenu = false;         // the menu reply announces length 0
  bool shortReply = false;        // a value reply ends after its record count
  bool noReadBack = false;        // the first value read after a set gets no reply
  LineSettings line;              // the serial line where the menu has no item for it
};

// Everything one connection has sent that is not yet used up.
class SimSession {
 public:
  // Bytes received and not yet framed (a frame that waits for its rest, or
  // frames not yet run).
  std::size_t HeldBytes() const { return m_in.Size(); }

 private:
  friend class SimPrinter;
  FrameInput m_in;                                    // bytes not yet framed
  bool m_settingMode = false;                         // after enter, before save
  std::vector<std::pair<int, std::int32_t>> m_pending; // register, value: applied at save
};

class SimPrinter {
 public:
  SimPrinter(SimMenu menu, SimAnswers answers);
  SimPrinter(const SimPrinter&) = delete;  // the parser refers to the menu
  SimPrinter& operator=(const SimPrinter&) = delete;

  // Takes bytes received on a connection; returns the reply of every frame
  // they complete, in order (frames without reply give nothing).
  std::vector<Bytes> Receive(SimSession& session, std::string_view data);
  // The same in two steps, for a connection whose replies wait to be read:
  // Take holds the bytes, Run runs the complete frames held, in order, and
  // appends their replies to *replies until these reach `budget` bytes (the
  // reply that reaches it is kept; the frames after it wait). True when
  // every complete frame has run, false when the budget stopped it.
  void Take(SimSession& session, std::string_view data);
  bool Run(SimSession& session, std::size_t budget, std::vector<Bytes>* replies);
  // Runs the next complete frame held; *reply gets its reply (empty for a
  // frame without one). False when no complete frame is held.
  bool RunOne(SimSession& session, Bytes* reply);
  // The connection has ended: frames that can be completed only now are run
  // (their replies have nowhere to go), values not saved are dropped.
  void End(SimSession& session);
  // The connection is cut off: what it sent and has not been run is
  // dropped, and so are its unsaved values.
  void Drop(SimSession& session);
  // The serial line as the printer's values now set it.
  LineSettings Line() const { return m_menu.Line(m_answers.line); }
  // What a new connection receives before it asks anything: the menu image
  // announced by the last separate menu reply. Empty afterwards.
  Bytes TakeGreeting();

  // The menu image: "QV", 01 00, inflated size (4 bytes LE), 8 zero bytes, then
  // the menu file compressed in the zlib format; faults applied.
  const Bytes& MenuImage() const { return m_menuImage; }
  const SimMenu& Menu() const { return m_menu; }

  // The menu's commands and tail, for the framing of every connection.
  const FrameParser& Parser() const { return m_parser; }

 private:
  Bytes Execute(SimSession& session, const Command& cmd, std::string_view body);
  Bytes ValueReply(std::string_view body) const;
  Bytes ModelReply(std::string_view body) const;
  Bytes MenuReply();

  SimMenu m_menu;
  FrameParser m_parser{m_menu.commands, m_menu.tail};
  SimAnswers m_answers;
  Bytes m_menuImage;
  Bytes m_greeting;
  // no-read-back: a set command was taken since the last value read, so the
  // next one goes unanswered. Printer-wide: the read-back comes on a
  // connection of its own.
  bool m_readBackDue = false;
};

// The register value encodings of the wire.
Bytes EncodeValue(std::int32_t value, int width);
std::int32_t DecodeSetValue(std::string_view bytes, int width);

}  // namespace qvsim
