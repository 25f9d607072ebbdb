/*
 * Describes serial line settings and judges whether the host's end of a line agrees with the
 * printer's. One part turns menu text into settings: LineItemOfName picks the item, and
 * ParseLineChoices maps each menu value to a baud rate, bit count, parity or flow. CheckLine
 * compares a termios with a LineSettings, whose empty fields mean unknown and count as a mismatch.
 * LineNoise stands in for data garbled by a wrong line. The functions keep no state between calls,
 * and the speed table serves both directions of the baud conversion.
 */
#include "SimLine.h"

#include <algorithm>
#include <cctype>

namespace qvsim {
namespace {

struct SpeedRow {
  int baud;
  speed_t speed;
};
// A rate without a row here is unknown everywhere: SpeedOfBaud and BaudOfSpeed return nullopt for
// it, and a menu title naming it is dropped.
constexpr SpeedRow kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 0x7F can be as plain char.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads the first run of digits and ignores the rest, so "19200 bps, 8" gives 19200. Text without
// a digit gives nullopt.
std::optional<int> FirstNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return std::nullopt;
  long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + (text[i] - '0');
    // Tested after each digit, so the value is stopped long before it could overflow.
    if (v > 100000000) return std::nullopt;
  }
  return static_cast<int>(v);
}

// The int returned is a plain number for Baud and Bits but an enum value for Parity and Flow, so
// it means something only together with the item. Titles are matched by words found anywhere in
// them, in any case.
std::optional<int> MeaningOfTitle(LineItem item, std::string_view title) {
  const std::string t = Lower(title);
  auto has = [&](const char* word) { return t.find(word) != std::string::npos; };
  switch (item) {
    case LineItem::Baud: {
      auto n = FirstNumber(t);
      if (n && SpeedOfBaud(*n)) return n;
      return std::nullopt;
    }
    case LineItem::Bits: {
      auto n = FirstNumber(t);
      if (n && *n >= 5 && *n <= 8) return n;
      return std::nullopt;
    }
    case LineItem::Parity:
      if (has("none")) return static_cast<int>(Parity::None);
      if (has("odd")) return static_cast<int>(Parity::Odd);
      if (has("even")) return static_cast<int>(Parity::Even);
      return std::nullopt;
    case LineItem::Flow:
      // The order decides when a title holds several words: "XON/XOFF, no RTS" is Soft, and "none"
      // counts only if no handshake is named.
      if (has("xon")) return static_cast<int>(Flow::Soft);
      if (has("dtr") || has("dsr")) return static_cast<int>(Flow::DtrDsr);
      if (has("rts") || has("cts")) return static_cast<int>(Flow::Hard);
      if (has("none")) return static_cast<int>(Flow::None);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// ParseParity compares against these same names, so changing one changes what is accepted as input
// as well as what is shown.
const char* ParityName(Parity p) {
  switch (p) {
    case Parity::None: return "none";
    case Parity::Even: return "even";
    case Parity::Odd: return "odd";
  }
  return "?";
}

// ParseFlow takes these names too. The "?" is for a value outside the enum and parses back to
// nothing.
const char* FlowName(Flow f) {
  switch (f) {
    case Flow::None: return "none";
    case Flow::Soft: return "soft";
    case Flow::Hard: return "hard";
    case Flow::DtrDsr: return "dtrdsr";
  }
  return "?";
}

std::optional<Parity> ParseParity(std::string_view text) {
  for (Parity p : {Parity::None, Parity::Even, Parity::Odd})
    if (text == ParityName(p)) return p;
  return std::nullopt;
}

std::optional<Flow> ParseFlow(std::string_view text) {
  for (Flow f : {Flow::None, Flow::Soft, Flow::Hard, Flow::DtrDsr})
    if (text == FlowName(f)) return f;
  return std::nullopt;
}

// An unknown field shows as "?", as in "9600 baud, 8 bits, parity none, flow ?".
std::string LineText(const LineSettings& line) {
  std::string out = line.baud ? std::to_string(*line.baud) : std::string("?");
  out += " baud, ";
  out += line.bits ? std::to_string(*line.bits) : std::string("?");
  out += " bits, parity ";
  out += line.parity ? ParityName(*line.parity) : "?";
  out += ", flow ";
  out += line.flow ? FlowName(*line.flow) : "?";
  return out;
}

std::optional<speed_t> SpeedOfBaud(int baud) {
  for (const SpeedRow& r : kSpeeds)
    if (r.baud == baud) return r.speed;
  return std::nullopt;
}

std::optional<int> BaudOfSpeed(speed_t speed) {
  for (const SpeedRow& r : kSpeeds)
    if (r.speed == speed) return r.baud;
  return std::nullopt;
}

// Case is ignored but the whole name must match; nullopt tells the caller that the name is not a
// line setting.
std::optional<LineItem> LineItemOfName(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "baudrate") return LineItem::Baud;
  if (n == "parity") return LineItem::Parity;
  if (n == "databit" || n == "databits") return LineItem::Bits;
  if (n == "protocol") return LineItem::Flow;
  return std::nullopt;
}

// Turns "0=None\r1=Odd" for Parity into two choices, 0 for None and 1 for Odd. Entries that cannot
// be read are left out without an error, and the others keep their order, duplicates included.
std::vector<LineChoice> ParseLineChoices(LineItem item, std::string_view rule) {
  // Entries are separated by a written "\r" or by real line ends.
  std::string text(rule);
  for (std::size_t at; (at = text.find("\\r")) != std::string::npos;) text.replace(at, 2, "\n");
  // A CR LF pair becomes two line ends; the empty entry between them has no '=' and is skipped.
  std::replace(text.begin(), text.end(), '\r', '\n');
  std::vector<LineChoice> out;
  std::size_t start = 0;
  // `start` may equal the size, which gives one last empty entry; after that end + 1 lies past the
  // size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view entry(text.data() + start, end - start);
    start = end + 1;
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string_view value = entry.substr(0, eq);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // The sign is taken off so that the digit test sees digits only, and it is put back when the
    // choice is stored.
    bool negative = !value.empty() && value.front() == '-';
    if (negative) value.remove_prefix(1);
    // Nine digits at most, so std::stoi cannot overflow: 999999999 still fits in 32 bits.
    if (value.empty() || value.size() > 9 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    std::int32_t v = std::stoi(std::string(value));
    if (auto meaning = MeaningOfTitle(item, entry.substr(eq + 1)))
      out.push_back({negative ? -v : v, *meaning});
  }
  return out;
}

// Runs every check even after a mismatch, so the reason lists all differences, joined by "; ".
// With formatVisible false, the host's parity enable and data size flags are not consulted.
LineVerdict CheckLine(const termios& host, const LineSettings& printer, bool formatVisible) {
  LineVerdict v;
  auto differ = [&](const std::string& what) {
    v.match = false;
    if (!v.reason.empty()) v.reason += "; ";
    v.reason += what;
  };
  if (host.c_lflag & ECHO) {
    v.echo = true;
    differ("the host's end echoes what it receives");
  }

  const speed_t out = cfgetospeed(&host), in = cfgetispeed(&host);
  const std::optional<int> hostBaud = BaudOfSpeed(out);
  // An input speed of 0 means "same as output" in termios, so it takes the output rate instead of
  // being looked up.
  const std::optional<int> hostInBaud = in == 0 ? hostBaud : BaudOfSpeed(in);
  // A host speed missing from the table is an empty optional and so differs from any known printer
  // rate.
  if (!printer.baud || hostBaud != printer.baud || hostInBaud != printer.baud)
    differ("baud " + (hostBaud ? std::to_string(*hostBaud) : std::string("?")) + " against " +
           (printer.baud ? std::to_string(*printer.baud) : std::string("?")));

  if (formatVisible) {
    // PARODD has a meaning only while PARENB is set, so the enable flag is tested first.
    const Parity hostParity = !(host.c_cflag & PARENB) ? Parity::None
                              : (host.c_cflag & PARODD) ? Parity::Odd
                                                        : Parity::Even;
    if (printer.parity != hostParity)
      differ(std::string("parity ") + ParityName(hostParity) + " against " +
             (printer.parity ? ParityName(*printer.parity) : "?"));
    int hostBits = 8;
    switch (host.c_cflag & CSIZE) {
      case CS5: hostBits = 5; break;
      case CS6: hostBits = 6; break;
      case CS7: hostBits = 7; break;
      default: hostBits = 8;
    }
    if (printer.bits != hostBits)
      differ("data bits " + std::to_string(hostBits) + " against " +
             (printer.bits ? std::to_string(*printer.bits) : std::string("?")));
  } else {
    // Only the odd flag is left to see: odd parity against anything else.
    const bool hostOdd = (host.c_cflag & PARODD) != 0;
    // A printer set to Even passes when the host's odd flag is clear, since None and Even look
    // alike here.
    if (!printer.parity || hostOdd != (*printer.parity == Parity::Odd))
      differ(std::string("parity ") + (hostOdd ? "odd" : "none or even") + " against " +
             (printer.parity ? ParityName(*printer.parity) : "?"));
    // The host's size cannot be compared, but an unknown printer size still counts as a mismatch.
    if (!printer.bits) differ("data bits against ?");
  }

  const bool hard = (host.c_cflag & CRTSCTS) != 0;
  const bool soft = (host.c_iflag & (IXON | IXOFF)) != 0;
  bool flowOk = false;
  if (printer.flow) {
    switch (*printer.flow) {
      case Flow::None:
      // termios has no flag for DTR/DSR, so such a printer is matched by a host that shows neither
      // kind of flow control, just like None.
      case Flow::DtrDsr: flowOk = !hard && !soft; break;
      case Flow::Soft: flowOk = !hard && soft; break;
      case Flow::Hard: flowOk = hard && !soft; break;
    }
  }
  // A host with both hard and soft flow control matches no printer setting, and an unknown printer
  // flow leaves flowOk false.
  if (!flowOk)
    differ(std::string("flow ") + (hard ? (soft ? "hard and soft" : "hard") : soft ? "soft" : "none or dtrdsr") +
           " against " + (printer.flow ? FlowName(*printer.flow) : "?"));
  return v;
}

// Gives as many bytes as it got, and the same ones for the same input. The position is mixed in so
// that a repeated byte varies: 'A' (65) picks entry 1 at offset 0 and entry 4 at offset 1. With no
// ESC in the result, FrameParser finds no frame start in it.
Bytes LineNoise(std::string_view received) {
  // What a UART at the wrong speed or format makes of a byte stream: mostly
  // high bytes of few set bits in the low part, never an ESC.
  static constexpr unsigned char kNoise[] = {0x80, 0xF8, 0xFE, 0xE0, 0x9C, 0xFC, 0xC0, 0xF0};
  Bytes out;
  out.reserve(received.size());
  for (std::size_t i = 0; i < received.size(); ++i)
    out += static_cast<char>(kNoise[(static_cast<unsigned char>(received[i]) + i * 3) % 8]);
  return out;
}

}  // namespace qvsim
