// A network printer on the loopback interface: listens on 127.0.0.1 at a port
// the system chooses and collects what a socket:// queue delivers there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class LoopbackListener {
 public:
  // Listens on 127.0.0.1; throws std::runtime_error when it cannot.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Port() const { return m_port; }
  // "socket://127.0.0.1:PORT", the device URI of a queue that prints here.
  std::string SocketUri() const;

  // Accepts one connection and returns every byte received on it until the
  // peer ends its sending. nullopt when no connection came, or the peer did
  // not finish, within `limit` (a bound against hanging, not a speed test).
  std::optional<std::vector<std::uint8_t>> ReceiveConnection(
      std::chrono::seconds limit = std::chrono::seconds(60));

 private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace qv::test
