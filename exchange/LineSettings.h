// Serial line settings and the device URI of a serial queue, read the way
// CUPS's serial backend reads it:
//
//   serial:/dev/ttyUSB0?baud=115200+bits=8+parity=none+flow=hard
//
// Options follow "?", separated by "+" or "&", names and the words of their
// values without regard to case: baud (a rate termios knows), bits (7 or 8),
// parity (none, even, odd, space, mark), flow (none, soft, hard or rtscts,
// dtrdsr), stop (1 or 2). What the URI does not say stays at the defaults:
// 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class Parity { None, Even, Odd, Space, Mark };
enum class FlowControl { None, Soft, Hard, DtrDsr };

struct LineSettings {
  int baud = 9600;
  int bits = 8;
  Parity parity = Parity::None;
  int stopBits = 1;
  FlowControl flow = FlowControl::None;
  bool operator==(const LineSettings&) const = default;
};

// "9600 8N1", with ", XON/XOFF", ", RTS/CTS" or ", DTR/DSR" for flow control.
std::string LineText(const LineSettings& line);

// The device of a serial URI and its settings.
struct SerialUri {
  std::string device;        // "/dev/ttyUSB0"
  LineSettings line;
  std::vector<std::string> unknown;  // option names CUPS's backend would pass over
};

// Parses "serial:PATH[?OPTIONS]". nullopt, with the reason in *why, for
// another scheme, an empty or relative path, or an option whose value is
// malformed or not one the line can take (baud=abc, baud=12345, bits=9,
// parity=maybe): CUPS would warn and go on with other settings, and a
// program that reads replies must not talk at a speed the printer does not
// have. Unknown option names are listed, not refused.
std::optional<SerialUri> ParseSerialUri(std::string_view uri, std::string* why = nullptr);

// The URI for the device and settings, every option written out:
// "serial:/dev/ttyS0?baud=9600+bits=8+parity=none+flow=none" (+stop=2 only
// when two stop bits are set).
std::string SerialUriText(const std::string& device, const LineSettings& line);

// True when termios has a speed constant for `baud`.
bool IsLineSpeed(int baud);

// HOST and PORT of "socket://HOST[:PORT][/...][?OPTIONS]" (HOST may be an
// IPv6 address in brackets; PORT defaults to 9100). nullopt, with the reason
// in *why, for another scheme, an empty host or a bad port.
struct SocketUri {
  std::string host;
  int port = 9100;
};
std::optional<SocketUri> ParseSocketUri(std::string_view uri, std::string* why = nullptr);

// Whether `path` names a serial line: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*,
// anything under /dev/serial/ (by-id and by-path links), or a pseudo-terminal
// (/dev/pts/*).
bool IsSerialDevicePath(std::string_view path);

}  // namespace qv
