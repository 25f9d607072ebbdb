// A CUPS server private to one test program: its own directory, its own
// socket, its own queues. The system-wide server is never contacted.
//
// Typical use in a GoogleTest program:
//
//   qv::test::CupsServer& cups = qv::test::CupsServer::Shared();
//   cups.AddQueue("QA210", "parallel:/dev/lp0");
//   ... code under test talks to the server through libcups ...
//
// While a server object lives, CUPS_SERVER names its socket and HOME a fresh
// directory inside it (so no user lpoptions leak in); libcups in this process
// is told to look the server up again. Both variables are restored when the
// object is destroyed. The server process is stopped by its pid then, and is
// also sent SIGTERM by the kernel if the thread that started it ends first
// (so a crashed test leaves no server behind).
//
// Needs the Debian package "cups" (cupsd, lpadmin, cupsenable,
// cupsdisable and the usb, socket, parallel and serial backends) and root,
// as CI and the developers' machines have. Every failure throws
// std::runtime_error with the reason and, where there is one, the server's
// log; nothing waits without bound.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace qv::test {

class CupsServer {
 public:
  // Creates a temporary directory (mode 0755), writes cupsd.conf and
  // cups-files.conf into it, starts cupsd and waits until the scheduler
  // answers an IPP request on its socket.
  CupsServer();
  // Stops the server, removes its directory and restores the environment.
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // One server for the whole test program, started on first use and stopped
  // when the program exits. Use this unless a test needs a server of its own.
  static CupsServer& Shared();

  const std::string& Dir() const { return m_dirPath; }
  std::string SocketPath() const { return m_dirPath + "/sock"; }
  pid_t Pid() const { return m_server ? m_server->Pid() : -1; }

  // The project's PPD for the Quorvant QA-210 (NickName "Quorvant QA-210";
  // RAW jobs pass through unchanged).
  static std::string DefaultPpd();
  // A copy of the default PPD whose NickName, ModelName and ShortNickName are
  // `nickName` (the queue's printer-make-and-model, i.e. the driver name),
  // written into the server's directory; returns its path.
  std::string MakePpd(const std::string& nickName);

  // lpadmin -p name -E -v deviceUri -P ppd: an enabled queue that accepts
  // jobs. Throws with lpadmin's output when it refuses.
  void AddQueue(const std::string& name, const std::string& deviceUri,
                const std::string& ppd = DefaultPpd());
  void RemoveQueue(const std::string& name);  // lpadmin -x
  void StopQueue(const std::string& name);    // cupsdisable: the printer is "offline"
  void StartQueue(const std::string& name);   // cupsenable
  void RejectJobs(const std::string& name);   // cupsreject: jobs are refused
  void AcceptJobs(const std::string& name);   // cupsaccept

  // The server's error log (empty when there is none yet).
  std::string ErrorLog() const;

 private:
  void Start(const std::string& cupsd);
  void Run(const std::vector<std::string>& argv);
  void Stop();
  // Stops the server, removes its directory and restores the environment.
  void Dispose();

  std::unique_ptr<TempDir> m_dir;
  std::string m_dirPath;
  std::unique_ptr<ChildProcess> m_server;
  std::optional<ScopedEnv> m_envServer;
  std::optional<ScopedEnv> m_envHome;
};

// Points this process's libcups (and the programs it starts) at another
// server address, a socket path or host:port, for the life of the object;
// for tests of what happens when no server answers there.
class ScopedCupsServerAddress {
 public:
  explicit ScopedCupsServerAddress(const std::string& address);
  ~ScopedCupsServerAddress();
  ScopedCupsServerAddress(const ScopedCupsServerAddress&) = delete;
  ScopedCupsServerAddress& operator=(const ScopedCupsServerAddress&) = delete;

 private:
  ScopedEnv m_env;
};

}  // namespace qv::test
