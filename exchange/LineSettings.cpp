/*
 * Turns serial and socket device URIs into checked values, and writes serial settings back as a
 * URI or a short text. The parsers cut the URI into views first and percent-decode the device
 * path, option values and host only afterwards, so an encoded separator stays part of its value.
 * ParseSerialUri hands its options one by one to TakeOption, which changes the result in place. A
 * refusal at any step drops the whole result and leaves the reason through Fail.
 */
#include "LineSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qv {
namespace {

// IsLineSpeed accepts exactly these rates, and TakeOption refuses a URI that names another.
constexpr int kSpeeds[] = {50,     75,     110,    134,    150,    200,     300,     600,     1200,   1800,
                           2400,   4800,   9600,   19200,  38400,  57600,   115200,  230400,  460800, 500000,
                           576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
  // be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The whole text must be one decimal number: "", "96x", "+5" and a value too large for int all
// give nullopt. from_chars does read a minus sign, hence the separate test for v < 0.
std::optional<int> Number(std::string_view s) {
  int v = 0;
  if (s.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; nullopt for a broken escape or an encoded zero byte.
std::optional<std::string> Decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the text. For "%41" at i = 0 the test is 2 >= 3, so it goes on
    // and yields 4 * 16 + 1 = 65, "A"; for "%4" it is 2 >= 2 and the escape is refused.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    // A zero byte is refused because it would end the path or host early wherever it is used as a
    // C string.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Always false, so that a caller can store the reason and return in one statement. With a null
// `why` the reason is dropped.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

const char* ParityWord(Parity p) {
  switch (p) {
    case Parity::None: return "none";
    case Parity::Even: return "even";
    case Parity::Odd: return "odd";
    case Parity::Space: return "space";
    case Parity::Mark: return "mark";
  }
  return "none";
}

const char* FlowWord(FlowControl f) {
  switch (f) {
    case FlowControl::None: return "none";
    case FlowControl::Soft: return "soft";
    case FlowControl::Hard: return "hard";
    case FlowControl::DtrDsr: return "dtrdsr";
  }
  return "none";
}

// One option into the settings; false with the reason for a bad value.
bool TakeOption(const std::string& name, const std::string& rawValue, SerialUri& out, std::string* why) {
  // Comparisons use the lower-case copy, while messages quote the value as it was written. A
  // repeated option overwrites the earlier one: "baud=9600+baud=19200" ends at 19200.
  const std::string value = Lower(rawValue);
  if (name == "baud") {
    const auto n = Number(value);
    if (!n) return Fail(why, "the baud rate \"" + rawValue + "\" in the device URI is not a number");
    if (!IsLineSpeed(*n)) return Fail(why, "a serial line cannot run at " + rawValue + " baud");
    out.line.baud = *n;
  } else if (name == "bits") {
    const auto n = Number(value);
    if (!n || (*n != 7 && *n != 8))
      return Fail(why, "the data bits \"" + rawValue + "\" in the device URI are not 7 or 8");
    out.line.bits = *n;
  } else if (name == "parity") {
    static const std::pair<const char*, Parity> words[] = {
        {"none", Parity::None}, {"even", Parity::Even}, {"odd", Parity::Odd},
        {"space", Parity::Space}, {"mark", Parity::Mark}};
    auto it = std::find_if(std::begin(words), std::end(words), [&](const auto& w) { return value == w.first; });
    if (it == std::end(words))
      return Fail(why, "the parity \"" + rawValue + "\" in the device URI is not none, even, odd, space or mark");
    out.line.parity = it->second;
  } else if (name == "flow") {
    if (value == "none") out.line.flow = FlowControl::None;
    else if (value == "soft") out.line.flow = FlowControl::Soft;
    else if (value == "hard" || value == "rtscts") out.line.flow = FlowControl::Hard;
    else if (value == "dtrdsr") out.line.flow = FlowControl::DtrDsr;
    else return Fail(why, "the flow control \"" + rawValue + "\" in the device URI is not none, soft, hard or dtrdsr");
  } else if (name == "stop") {
    const auto n = Number(value);
    if (!n || (*n != 1 && *n != 2))
      return Fail(why, "the stop bits \"" + rawValue + "\" in the device URI are not 1 or 2");
    out.line.stopBits = *n;
  } else {
    // An unknown name does not fail the URI; it is kept in lower case, once for each time it
    // occurs, for the caller to report.
    out.unknown.push_back(name);
  }
  return true;
}

}  // namespace

bool IsLineSpeed(int baud) { return std::find(std::begin(kSpeeds), std::end(kSpeeds), baud) != std::end(kSpeeds); }

std::string LineText(const LineSettings& line) {
  // The enumerator's value is the index, so the letters must keep the order of Parity: None is 0
  // and gives "N", Mark is 4 and gives "M".
  const char parity = "NEOSM"[static_cast<int>(line.parity)];
  std::string text = std::to_string(line.baud) + " " + std::to_string(line.bits) + parity + std::to_string(line.stopBits);
  switch (line.flow) {
    case FlowControl::None: break;
    case FlowControl::Soft: text += ", XON/XOFF"; break;
    case FlowControl::Hard: text += ", RTS/CTS"; break;
    case FlowControl::DtrDsr: text += ", DTR/DSR"; break;
  }
  return text;
}

std::optional<SerialUri> ParseSerialUri(std::string_view uri, std::string* why) {
  constexpr std::string_view kScheme = "serial:";
  if (uri.size() < kScheme.size() || Lower(uri.substr(0, kScheme.size())) != kScheme) {
    Fail(why, "not a serial device URI");
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t q = rest.find('?');
  // Without a "?" q is npos and the path is all of the rest. In the "///" form two slashes are
  // dropped: "///dev/ttyS0" becomes "/dev/ttyS0".
  std::string_view path = rest.substr(0, q);
  // "serial://dev/ttyS0" is not used by CUPS, but "serial:///dev/ttyS0" is a
  // plain file URI form some tools write.
  if (path.substr(0, 3) == "///") path.remove_prefix(2);
  const auto device = Decoded(path);
  if (!device || device->empty() || (*device)[0] != '/') {
    Fail(why, "the device URI names no serial device path");
    return std::nullopt;
  }
  SerialUri out;
  out.device = *device;
  if (q == std::string_view::npos) return out;
  std::string_view options = rest.substr(q + 1);
  while (!options.empty()) {
    // Takes the text up to the next separator; when there is none, `options` becomes empty and the
    // loop ends after this option. Empty pieces, as in "bits=8++stop=1", are skipped.
    const std::size_t end = options.find_first_of("+&");
    const std::string_view option = options.substr(0, end);
    options = end == std::string_view::npos ? std::string_view() : options.substr(end + 1);
    if (option.empty()) continue;
    const std::size_t eq = option.find('=');
    const std::string name = Lower(option.substr(0, eq));
    // An option without "=" gets an empty value. A bare "baud" is therefore refused by TakeOption,
    // while a bare unknown name is just listed.
    const auto value = Decoded(eq == std::string_view::npos ? std::string_view() : option.substr(eq + 1));
    if (!value) {
      Fail(why, "the option \"" + name + "\" of the device URI is not encoded properly");
      return std::nullopt;
    }
    if (!TakeOption(name, *value, out, why)) return std::nullopt;
  }
  return out;
}

std::string SerialUriText(const std::string& device, const LineSettings& line) {
  // A path that begins with "//" would be read as the "serial:///path" form
  // and lose two of its slashes: that form keeps it whole.
  const std::string path = device.compare(0, 2, "//") == 0 ? "//" + device : device;
  std::string uri = "serial:" + path + "?baud=" + std::to_string(line.baud) + "+bits=" + std::to_string(line.bits) +
                    "+parity=" + ParityWord(line.parity) + "+flow=" + FlowWord(line.flow);
  if (line.stopBits == 2) uri += "+stop=2";
  return uri;
}

std::optional<SocketUri> ParseSocketUri(std::string_view uri, std::string* why) {
  constexpr std::string_view kScheme = "socket://";
  if (uri.size() < kScheme.size() || Lower(uri.substr(0, kScheme.size())) != kScheme) {
    Fail(why, "not a socket:// device URI");
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // user:password@ is never sent by CUPS, but may be written.
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  SocketUri out;
  std::string_view portText;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      Fail(why, "the IPv6 address of the device URI lacks its \"]\"");
      return std::nullopt;
    }
    // In "[::1]:9100" the closing bracket is at 4, so the host is the 3 characters from 1, "::1",
    // and ":9100" is left for the port.
    out.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') {
        Fail(why, "the device URI has text after its IPv6 address");
        return std::nullopt;
      }
      portText = rest.substr(1);
    }
  } else {
    // The first colon ends the host, so an IPv6 address needs its brackets: a plain "::1" would
    // give an empty host and is refused below.
    const std::size_t colon = rest.find(':');
    out.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
  }
  // One check for both branches: it also catches "[]" and a broken escape in the host.
  const auto host = Decoded(out.host);
  if (!host || host->empty()) {
    Fail(why, "the device URI names no host");
    return std::nullopt;
  }
  out.host = *host;
  if (!portText.empty()) {
    const auto port = Number(portText);
    if (!port || *port < 1 || *port > 65535) {
      Fail(why, "the port \"" + std::string(portText) + "\" of the device URI is not a number from 1 to 65535");
      return std::nullopt;
    }
    out.port = *port;
  }
  return out;
}

// Compares text only, so the device need not exist and links elsewhere are not followed. Something
// must follow the prefix: "/dev/ttyS" alone is not a line.
bool IsSerialDevicePath(std::string_view path) {
  for (std::string_view prefix : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/serial/", "/dev/pts/"})
    if (path.substr(0, prefix.size()) == prefix && path.size() > prefix.size()) return true;
  return false;
}

}  // namespace qv
