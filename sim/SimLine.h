// The printer's serial line: the settings it keeps (from its Baud rate,
// Parity, Data bits and Protocol items, or fixed by the command line when the
// menu has no such item), what the host's end of a pseudo-terminal shows of
// the host's settings, and the noise a line with wrong settings delivers.
// No I/O here: the termios structure is handed in.
#pragma once

#include "SimFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <vector>

namespace qvsim {

enum class Parity { None, Even, Odd };
// none and dtrdsr look the same in termios (DTR/DSR is watched by the
// writer itself, through the modem lines); soft is XON/XOFF, hard RTS/CTS.
enum class Flow { None, Soft, Hard, DtrDsr };

// The printer's line. A field without a value is a setting the printer
// holds but that means nothing known (an item value outside its choices):
// no host matches it.
struct LineSettings {
  std::optional<int> baud = 9600;
  std::optional<Parity> parity = Parity::None;
  std::optional<int> bits = 8;
  std::optional<Flow> flow = Flow::None;
  bool operator==(const LineSettings&) const = default;
};

std::string LineText(const LineSettings& line);  // "9600 baud, 8 bits, parity none, flow dtrdsr"
std::optional<Parity> ParseParity(std::string_view text);  // none, even, odd
std::optional<Flow> ParseFlow(std::string_view text);      // none, soft, hard, dtrdsr
const char* ParityName(Parity p);
const char* FlowName(Flow f);

// Baud rates a termios speed can name; speed constants for them.
std::optional<speed_t> SpeedOfBaud(int baud);
std::optional<int> BaudOfSpeed(speed_t speed);

// The menu items that make up the line, and what their values mean.
enum class LineItem { Baud, Parity, Bits, Flow };
inline constexpr int kLineItems = 4;

// Which line item an item of this Name is (BaudRate, Parity, DataBit,
// Protocol; the plural forms too), or nothing.
std::optional<LineItem> LineItemOfName(std::string_view name);

// One choice of a line item: its value and its meaning (a baud rate, a
// Parity, a number of bits or a Flow, as int).
struct LineChoice {
  std::int32_t value = 0;
  int meaning = 0;
};
// The choices of an enumeration rule ("0=1200 bps\r1=2400 bps", the
// separators written as \r or as line ends) whose titles name a meaning
// this item can have; others are left out.
std::vector<LineChoice> ParseLineChoices(LineItem item, std::string_view rule);

// What the host's end shows. `formatVisible`: the terminal keeps the
// character size and parity enable the host set (Linux pseudo-terminals
// force CS8 and no parity on every tcsetattr, keeping only PARODD).
struct LineVerdict {
  bool match = true;
  bool echo = false;    // the host's end echoes: nothing is sent to it
  std::string reason;   // what differs, for a message
};
LineVerdict CheckLine(const termios& host, const LineSettings& printer, bool formatVisible);

// What a line with wrong settings delivers for these received bytes: as
// many bytes, none of them 1B (so never the start of a frame).
Bytes LineNoise(std::string_view received);

}  // namespace qvsim
