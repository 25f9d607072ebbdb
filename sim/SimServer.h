// The links of the virtual printer: a Unix-domain stream socket, a loopback
// TCP port and a serial line (the master of a pseudo-terminal whose slave the
// host opens), served by one thread with poll(). Connections are served side
// by side; each gets its own session of SimPrinter, whose register values
// outlive it. On the serial line a connection lasts from the host's open to
// its last close. The delivery faults (late, in pieces, with stray bytes, not
// at all, dropped connections), the TCP faults (busy, refusing, closing in
// the middle of a reply) and the line noise of wrong line settings live here.
#pragma once

#include "SimPrinter.h"

#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qvsim {

struct SimDelivery {
  bool noAnswer = false;    // read everything, never reply
  bool lateAnswer = false;  // every reply waits lateMs
  bool pieces = false;      // every reply in three chunks, kPieceGapMs apart
  bool stray = false;       // 00 FF 00 before every reply
  bool drop = false;        // close as soon as a connection has sent something
  bool shortWrite = false;  // read a few bytes of a connection, then close it
  // TCP only:
  bool busy = false;          // a job prints: no connection is accepted meanwhile
  int busyMs = 0;             // how long the job prints; 0: all the run
  bool refuse = false;        // the port is taken but nobody listens: refused
  bool closeMidReply = false; // the first reply of a connection is cut, then closed
  int lateMs = 5000;
  int idleMs = 30000;       // a connection silent this long, or whose replies
                            // are not taken for this long, is closed
};

struct SimServerOptions {
  std::string socketPath;
  int tcpPort = -1;  // -1: no TCP listener; 0: any free port (reported on stderr)
  std::string logPath;
  bool logTimes = false;  // each log line begins with the connection's start and end
  SimDelivery delivery;
  bool serial = false;        // serve a pseudo-terminal
  std::string serialLink;     // a symbolic link to its slave, made and removed here
};

class SimServer {
 public:
  static constexpr int kPieceGapMs = 30;
  static constexpr std::size_t kMaxConnections = 32;
  static constexpr std::size_t kMaxLoggedBytes = 1u << 20;  // per connection
  static constexpr std::size_t kShortWriteBytes = 4;
  // Replies waiting to be read on one connection. While this many wait, the
  // connection's further frames are not run and nothing more is read from
  // it: its writer blocks, as at a printer whose output buffer is full.
  static constexpr std::size_t kMaxQueuedBytes = 64u << 10;

  SimServer(SimPrinter& printer, SimServerOptions options);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Opens the log and the listening sockets. False with a message in *error.
  //
  // The log is a regular file, created 0600; a symbolic link or any other
  // kind of file there is refused. The socket is set up under an exclusive
  // lock on PATH.lock, held while the simulator runs (so two simulators
  // never take turns replacing each other's socket). A socket file already
  // at PATH is replaced only when it is a socket of this user that nobody
  // accepts on (connecting is refused); anything else there is refused and
  // left alone.
  //
  // With a serial line, the pseudo-terminal starts raw with the printer's
  // own line settings; its slave's path is SerialPath().
  bool Listen(std::string* error);
  const std::string& SerialPath() const { return m_ptyPath; }

  // Serves until *stop becomes non-zero. Signals that set it must be blocked
  // by the caller; they are let through only while waiting (waitMask).
  void Run(const volatile std::sig_atomic_t* stop, const sigset_t* waitMask);

 private:
  struct Chunk {
    std::int64_t due;  // monotonic ms
    Bytes bytes;
    std::size_t sent = 0;  // bytes already written
  };
  enum class Link { Unix, Tcp, Serial };
  struct Connection {
    int fd = -1;
    Link link = Link::Unix;
    SimSession session;
    Bytes received;  // for the log, at most kMaxLoggedBytes
    std::int64_t acceptedUs = 0;     // monotonic clock, for --log-times
    std::deque<Chunk> out;
    std::size_t queued = 0;          // bytes in out
    std::int64_t lastActivity = 0;
    std::int64_t lastSent = 0;       // a reply last went out (or the connection began)
    bool framesHeld = false;         // complete frames wait for room in out
    bool inputClosed = false;
    bool peerGone = false;           // hung up: replies are dropped
    bool ended = false;              // the printer has been told of the end
    bool dead = false;
    bool cutAfterOut = false;        // close-mid-reply: shut the output once out is sent
    bool outputShut = false;         // nothing more is run or sent
  };

  bool OpenLog(std::string* error);
  bool LockSocketPath(std::string* error);
  bool ListenUnix(std::string* error);
  bool ListenTcp(std::string* error);
  bool OpenSerial(std::string* error);
  bool MakeSerialLink(std::string* error);
  bool LineHungUp() const;
  void BeginLineSession(std::int64_t now);
  void EndLineSession(std::int64_t now, bool hungUp);
  void ReadLineEvents(std::int64_t now);
  void ServeLine(short watchEvents, short lineEvents, std::int64_t now);
  bool CanRead(const Connection& c) const;
  std::int64_t StuckSince(const Connection& c, std::int64_t now) const;
  void Accept(int listener, std::int64_t now);
  // One read; true when it got bytes.
  bool ReadFrom(Connection& c, std::int64_t now);
  void RunFrames(Connection& c, std::int64_t now);
  void RunLineFrames(Connection& c, std::int64_t now);
  void WriteTo(Connection& c, std::int64_t now);
  void Queue(Connection& c, Bytes reply, std::int64_t now);
  void Close(Connection& c);
  void LogLine(const Connection& c);

  SimPrinter& m_printer;
  SimServerOptions m_options;
  int m_unixFd = -1;
  int m_tcpFd = -1;
  int m_logFd = -1;
  int m_lockFd = -1;
  std::string m_lockPath;
  unsigned long m_socketInode = 0;  // unlinked at the end only while it is still ours
  std::vector<std::unique_ptr<Connection>> m_connections;

  std::int64_t m_busyUntil = 0;   // monotonic ms; the TCP port accepts from then on
  int m_ptyFd = -1;               // master of the serial line
  int m_watchFd = -1;             // inotify: the slave being opened
  std::string m_ptyPath;
  bool m_linkMade = false;
  bool m_formatVisible = false;   // the pty keeps the host's character size and parity
  std::unique_ptr<Connection> m_line;  // the serial line's connection, one session per open
  bool m_lineOpen = false;        // the host has the slave open (a session runs)
  bool m_pendingClose = false;    // a close was seen in this session
  std::string m_lineReport;       // the last mismatch reported on stderr
};

}  // namespace qvsim
