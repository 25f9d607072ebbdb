// The links of each kind, as MakeLink builds them (Link.h); tests build them
// directly too.
#pragma once

#include "Link.h"

#include <memory>
#include <string>
#include <vector>

namespace qv {

// A serial line, opened for each exchange: O_NOCTTY, taken exclusively
// (TIOCEXCL and an flock on the device), raw mode with the settings given,
// reads with time-outs, and the line's old settings put back on close.
// `note`: what the user should know of it (ILink::Note).
std::unique_ptr<ILink> MakeSerialLink(const std::string& device, const LineSettings& line,
                                      const std::string& note = {});
// One exchange on a serial line, as the serial link makes it.
ExchangeResult SerialExchange(const std::string& device, const LineSettings& line, const ExchangeRequest& request);

// A printer on the network, one TCP connection per exchange. `connectTimeoutMs`:
// how long a connection may take before the printer counts as busy.
constexpr int kConnectTimeoutMs = 3000;
std::unique_ptr<ILink> MakeNetworkLink(const std::string& host, int port, int connectTimeoutMs = kConnectTimeoutMs);

// A link that cannot be used: every exchange fails with BadAddress and
// `why`, worded for the user.
std::unique_ptr<ILink> MakeBrokenLink(const std::string& key, const std::string& text, const std::string& why);

}  // namespace qv
