// The sockets of the virtual printer: a Unix-domain stream socket (and on
// request a loopback TCP port for RAW print jobs), served by one thread with
// poll(). Connections are served side by side; each gets its own session of
// TSimPrinter, whose register values outlive it. The delivery faults (late,
// in pieces, with stray bytes, not at all, dropped connections) live here.
#pragma once

#include "SimPrinter.h"

#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qvsim {

struct TSimDelivery {
  bool noAnswer = false;    // read everything, never reply
  bool lateAnswer = false;  // every reply waits lateMs
  bool pieces = false;      // every reply in three chunks, kPieceGapMs apart
  bool stray = false;       // 00 FF 00 before every reply
  bool drop = false;        // close as soon as a connection has sent something
  bool shortWrite = false;  // read a few bytes of a connection, then close it
  int lateMs = 5000;
  int idleMs = 30000;       // a connection silent this long is closed
};

struct TSimServerOptions {
  std::string socketPath;
  int tcpPort = -1;  // -1: no TCP listener; 0: any free port (reported on stderr)
  std::string logPath;
  TSimDelivery delivery;
};

class TSimServer {
 public:
  static constexpr int kPieceGapMs = 30;
  static constexpr std::size_t kMaxConnections = 32;
  static constexpr std::size_t kMaxLoggedBytes = 1u << 20;  // per connection
  static constexpr std::size_t kShortWriteBytes = 4;

  TSimServer(TSimPrinter& printer, TSimServerOptions options);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  // Opens the log and the listening sockets. A stale socket file at the path
  // is replaced; a live one (something accepts on it) or any other kind of
  // file is refused. False with a message in *error.
  bool Listen(std::string* error);

  // Serves until *stop becomes non-zero. Signals that set it must be blocked
  // by the caller; they are let through only while waiting (waitMask).
  void Run(const volatile std::sig_atomic_t* stop, const sigset_t* waitMask);

 private:
  struct TChunk {
    std::int64_t due;  // monotonic ms
    Bytes bytes;
  };
  struct TConnection {
    int fd = -1;
    TSimSession session;
    Bytes received;  // for the log, at most kMaxLoggedBytes
    std::deque<TChunk> out;
    std::int64_t lastActivity = 0;
    bool inputClosed = false;
    bool dead = false;
  };

  void Accept(int listener, std::int64_t now);
  void ReadFrom(TConnection& c, std::int64_t now);
  void WriteTo(TConnection& c, std::int64_t now);
  void Queue(TConnection& c, Bytes reply, std::int64_t now);
  void Close(TConnection& c);
  void LogLine(const Bytes& received);

  TSimPrinter& m_Printer;
  TSimServerOptions m_Options;
  int m_iUnixFd = -1;
  int m_iTcpFd = -1;
  int m_iLogFd = -1;
  unsigned long m_SocketInode = 0;  // unlinked at the end only while it is still ours
  std::vector<std::unique_ptr<TConnection>> m_Connections;
};

}  // namespace qvsim
