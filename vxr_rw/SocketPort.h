// An exchange with a virtual printer: one connection to its Unix-domain
// stream socket.
#pragma once

#include "Port.h"

#include <memory>
#include <string>

namespace vxr {

class SocketPort final : public Port {
 public:
  // Connects to the socket at path; nullptr when nothing listens there, the
  // path does not fit a socket address, or the listener does not take the
  // connection within connectLimitMs (its backlog is full).
  static std::unique_ptr<SocketPort> Connect(const std::string& path, int connectLimitMs);
  ~SocketPort() override;
  SocketPort(const SocketPort&) = delete;
  SocketPort& operator=(const SocketPort&) = delete;

  int Write(const void* data, int count, int timeoutMs) override;
  // The peer having closed its end reads as ECONNRESET, once all it sent
  // before has been read.
  int Read(void* buffer, int count, int timeoutMs, int& err) override;

 private:
  explicit SocketPort(int fd) : m_fd(fd) {}
  int m_fd;  // non-blocking, owned
};

}  // namespace vxr
