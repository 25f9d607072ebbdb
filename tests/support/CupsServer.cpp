/*
 * Starts a cupsd on configuration files generated into a temporary directory, polls it until it
 * answers IPP, and manages its queues through the CUPS command-line programs. Those programs and
 * libcups find the server through CUPS_SERVER, so the variable is set before the first request,
 * and libcups is told to drop its cached address when the variable changes. A failed start and
 * normal destruction share one teardown, which stops the server before its directory goes.
 */
#include "CupsServer.h"

#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "RunProgram.h"

namespace qv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds against hanging; a healthy server starts in well under a second.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(15);

// A file that cannot be opened gives an empty string, not an error; ErrorLog() relies on this
// while cupsd has not yet made its log.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing here brings a failed write, such as a full disk, to light while it can still be
  // thrown; the stream's destructor would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// True once the scheduler answers an IPP request on its socket. Any answer
// counts (with no queue yet it is "not found"); no words of the scheduler's
// are read, so the caller's language does not matter.
bool SchedulerRunning(const std::string& socketPath) {
  http_t* http = httpConnect2(socketPath.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                              1000, nullptr);
  // Having no connection is normal early in the start, before cupsd has created its socket;
  // Start() simply asks again.
  if (!http) return false;
  // cupsDoRequest frees the request itself, so only the response and the connection are left to
  // release.
  ipp_t* response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/");
  const bool answered = response != nullptr;
  ippDelete(response);
  httpClose(http);
  return answered;
}

// Re-reads CUPS_SERVER in this process's libcups (it caches the server).
void ForgetCupsServer() { cupsSetServer(nullptr); }

}  // namespace

std::string CupsServer::DefaultPpd() { return QV_TEST_PPD; }

CupsServer& CupsServer::Shared() {
  static std::unique_ptr<CupsServer> server;
  // If the constructor throws, the pointer stays null and the next call tries to start a server
  // again.
  if (!server) server = std::make_unique<CupsServer>();
  return *server;
}

CupsServer::CupsServer() {
  const std::string cupsd = FindProgram("cupsd");
  if (cupsd.empty())
    throw std::runtime_error(
        "cupsd not found: the tests need a private CUPS server (Debian package \"cups\", "
        "installed by scripts/install-deps.sh)");
  if (FindProgram("lpadmin").empty())
    throw std::runtime_error("lpadmin not found (Debian package \"cups-client\")");

  m_dir = std::make_unique<TempDir>("qv-cups");
  m_dirPath = m_dir->Path();
  // cupsd drops to user lp for backends, which must reach the directory.
  chmod(m_dirPath.c_str(), 0755);
  try {
    Start(cupsd);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the server, directory
    // and environment are undone here.
    Dispose();
    throw;
  }
}

void CupsServer::Start(const std::string& cupsd) {
  const std::string& d = m_dirPath;
  std::filesystem::create_directories(d + "/log");
  std::filesystem::create_directories(d + "/home");
  chmod((d + "/home").c_str(), 0700);
  // cupsd refuses to start without its TempDir; backends (user lp) write there.
  std::filesystem::create_directories(d + "/tmp");
  chmod((d + "/tmp").c_str(), 01777);

  // MaxLogSize 0 turns log rotation off, so ErrorLog() finds the whole log in one file.
  WriteFile(d + "/cupsd.conf",
            "# private server of a test program\n"
            "Listen " + d + "/sock\n"
            "Browsing Off\n"
            "WebInterface No\n"
            "DefaultAuthType None\n"
            "LogLevel warn\n"
            "MaxLogSize 0\n"
            "<Policy default>\n"
            "  JobPrivateAccess all\n"
            "  JobPrivateValues none\n"
            "  SubscriptionPrivateAccess all\n"
            "  SubscriptionPrivateValues none\n"
            "  <Limit All>\n"
            "    Order Allow,Deny\n"
            "    Allow all\n"
            "  </Limit>\n"
            "</Policy>\n");
  // Spool, state, cache and logs stay in the private directory; only the installed programs and
  // data files are shared with the system.
  WriteFile(d + "/cups-files.conf",
            "ServerRoot " + d + "\n"
            "StateDir " + d + "/state\n"
            "CacheDir " + d + "/cache\n"
            "RequestRoot " + d + "/spool\n"
            "TempDir " + d + "/tmp\n"
            "AccessLog " + d + "/log/access_log\n"
            "ErrorLog " + d + "/log/error_log\n"
            "PageLog " + d + "/log/page_log\n"
            "ServerBin /usr/lib/cups\n"
            "DataDir /usr/share/cups\n"
            "User lp\n"
            "Group lp\n"
            "SystemGroup root\n");

  // Run() passes no server option to lpadmin and the others, so they depend on this variable to
  // reach the private socket.
  m_envServer.emplace("CUPS_SERVER", SocketPath());
  m_envHome.emplace("HOME", d + "/home");
  ForgetCupsServer();

  const std::string conf = d + "/cupsd.conf";
  const std::string files = d + "/cups-files.conf";
  ChildOptions options;
  options.out = ChildOutput::File;
  options.outputFile = d + "/log/cupsd.out";
  options.err = ChildOutput::ToOut;
  options.endWithThisThread = true;
  // -f keeps cupsd in the foreground, so the child polled and signalled below is the server itself
  // and not a parent that exits after forking.
  m_server = std::make_unique<ChildProcess>(std::vector<std::string>{cupsd, "-c", conf, "-s", files, "-f"}, options);

  const auto deadline = Clock::now() + kStartLimit;
  std::string failure;
  for (;;) {
    // Checked before each probe, so a cupsd that rejects its configuration is reported at once and
    // not after the full 30 seconds.
    if (const auto code = m_server->Poll()) {
      failure = "cupsd ended at start (status " + std::to_string(*code) + ")";
      break;
    }
    if (SchedulerRunning(SocketPath())) break;
    if (Clock::now() > deadline) {
      failure = "cupsd did not answer within " + std::to_string(kStartLimit.count()) + " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!failure.empty()) {
    // Before its error log is open cupsd reports to the system journal only;
    // its configuration test says the same on standard error.
    std::string check;
    // The check may itself time out or fail to run; its message then stands in for the output, so
    // the original failure still gets reported.
    try {
      check = RunProgram({cupsd, "-t", "-c", conf, "-s", files}, std::chrono::seconds(20)).Out;
    } catch (const std::exception& e) {
      check = e.what();
    }
    throw std::runtime_error(failure + "; cupsd -t: " + check + "; error log: " + ErrorLog() +
                             ReadFile(options.outputFile));
  }
}

CupsServer::~CupsServer() { Dispose(); }

void CupsServer::Dispose() {
  Stop();
  m_dir.reset();
  m_envHome.reset();
  m_envServer.reset();
  ForgetCupsServer();
}

void CupsServer::Stop() {
  if (!m_server) return;
  m_server->Signal(SIGTERM);
  // SIGTERM lets cupsd shut down in order; it is killed only if it is still running after
  // kStopLimit.
  if (!m_server->Wait(Clock::now() + kStopLimit)) m_server->Kill();
  m_server.reset();
}

std::string CupsServer::ErrorLog() const { return ReadFile(m_dirPath + "/log/error_log"); }

void CupsServer::Run(const std::vector<std::string>& argv) {
  ProgramResult r = RunProgram(argv, std::chrono::seconds(60));
  // A non-zero exit becomes an exception holding the command line and its output, so a test cannot
  // go on with a queue that was never set up.
  if (r.ExitCode != 0) {
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    throw std::runtime_error(command + " failed (" + std::to_string(r.ExitCode) + "): " + r.Out);
  }
}

std::string CupsServer::MakePpd(const std::string& nickName) {
  std::istringstream in(ReadFile(DefaultPpd()));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    for (const char* key : {"*NickName:", "*ModelName:", "*ShortNickName:"}) {
      // rfind(key, 0) == 0 is a prefix test, and the whole line is replaced: with nickName X, the
      // NickName line becomes *NickName: "X". The new line keeps its key, so the other two keys do
      // not match it.
      if (line.rfind(key, 0) == 0) line = std::string(key) + " \"" + nickName + "\"";
    }
    text += line + "\n";
  }
  // The count runs across all servers of the process, giving made-1.ppd, made-2.ppd and so on, so
  // a later call does not overwrite a PPD made earlier.
  static int counter = 0;
  const std::string path = m_dirPath + "/made-" + std::to_string(++counter) + ".ppd";
  WriteFile(path, text);
  return path;
}

void CupsServer::AddQueue(const std::string& name, const std::string& deviceUri, const std::string& ppd) {
  // -E must follow -p: there it enables the queue and accepts jobs, while before -p lpadmin takes
  // it as a request for encryption.
  Run({"lpadmin", "-p", name, "-E", "-v", deviceUri, "-P", ppd});
}
void CupsServer::RemoveQueue(const std::string& name) { Run({"lpadmin", "-x", name}); }
void CupsServer::StopQueue(const std::string& name) { Run({"cupsdisable", name}); }
void CupsServer::StartQueue(const std::string& name) { Run({"cupsenable", name}); }
void CupsServer::RejectJobs(const std::string& name) { Run({"cupsreject", name}); }
void CupsServer::AcceptJobs(const std::string& name) { Run({"cupsaccept", name}); }

ScopedCupsServerAddress::ScopedCupsServerAddress(const std::string& address)
    : m_env("CUPS_SERVER", address) {
  ForgetCupsServer();
}

// libcups reads CUPS_SERVER again on its next use, after m_env restored it.
ScopedCupsServerAddress::~ScopedCupsServerAddress() { ForgetCupsServer(); }

}  // namespace qv::test
