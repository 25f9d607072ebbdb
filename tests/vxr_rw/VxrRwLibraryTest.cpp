// The built libvxr_rw.so, loaded as the program loads it, against virtual
// printers that listen on real Unix sockets.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vxrtest::EnvVar;
using vxrtest::TempDir;

// The seven calls, looked up in the library by name.
struct Library {
  int (*USBPrintRefresh)();
  int (*GetUSBPrintFileName)(int, char*, unsigned*);
  int (*GetUSBHWID)(int, char*, int, char*, int);
  intptr_t (*OpenPrinterUSBPort)(int);
  int (*WritePort)(intptr_t, const void*, int, int);
  int (*ReadPort)(intptr_t, void*, int, int);
  int (*CloseUSBPort)(intptr_t);

  static const Library& Get() {
    static const Library lib = Load();
    return lib;
  }

 private:
  static Library Load() {
    void* h = ::dlopen(VXR_RW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!h) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
    Library lib{};
    auto bind = [h](auto& fn, const char* name) {
      void* sym = ::dlsym(h, name);
      if (!sym) throw std::runtime_error(std::string("missing symbol ") + name);
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
    bind(lib.USBPrintRefresh, "USBPrintRefresh");
    bind(lib.GetUSBPrintFileName, "GetUSBPrintFileName");
    bind(lib.GetUSBHWID, "GetUSBHWID");
    bind(lib.OpenPrinterUSBPort, "OpenPrinterUSBPort");
    bind(lib.WritePort, "WritePort");
    bind(lib.ReadPort, "ReadPort");
    bind(lib.CloseUSBPort, "CloseUSBPort");
    return lib;
  }
};

const Library& Lib() { return Library::Get(); }

// A read as the worker makes it: errno cleared first, read after.
struct ReadResult {
  std::string Bytes;
  int Error;
};

ReadResult Read(intptr_t port, int count, int timeoutMs) {
  std::string buf(static_cast<std::size_t>(count > 0 ? count : 1), '\0');
  errno = 0;
  int n = Lib().ReadPort(port, buf.data(), count, timeoutMs);
  int err = errno;
  buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return {buf, err};
}

int Write(intptr_t port, const std::string& bytes, int timeoutMs = 2000) {
  return Lib().WritePort(port, bytes.data(), static_cast<int>(bytes.size()), timeoutMs);
}

// A virtual printer for the tests: listens on a Unix socket and serves every
// connection on a thread of its own, so connections may follow one another or
// overlap.
class Peer {
 public:
  using Serve = std::function<void(int fd)>;

  Peer(const std::string& path, Serve serve, int backlog = 16, bool accept = true)
      : m_serve(std::move(serve)) {
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, backlog) != 0)
      throw std::runtime_error("cannot listen on " + path);
    if (::pipe(m_stop) != 0) throw std::runtime_error("pipe");
    if (accept) m_acceptor = std::thread([this] { AcceptLoop(); });
  }

  ~Peer() {
    ::close(m_stop[1]);  // wakes the acceptor
    if (m_acceptor.joinable()) m_acceptor.join();
    {
      std::lock_guard lock(m_lock);
      for (int fd : m_conns) ::shutdown(fd, SHUT_RDWR);  // ends the serving threads' reads
    }
    for (auto& t : m_threads) t.join();
    for (int fd : m_conns) ::close(fd);
    ::close(m_listen);
    ::close(m_stop[0]);
  }

  int Connections() const { return m_accepted.load(); }

 private:
  void AcceptLoop() {
    for (;;) {
      pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++m_accepted;
      std::lock_guard lock(m_lock);
      m_conns.push_back(fd);
      m_threads.emplace_back([this, fd] { m_serve(fd); });
    }
  }

  Serve m_serve;
  int m_listen = -1;
  int m_stop[2] = {-1, -1};
  std::thread m_acceptor;
  std::mutex m_lock;  // guards m_conns and m_threads
  std::vector<int> m_conns;
  std::vector<std::thread> m_threads;
  std::atomic<int> m_accepted{0};
};

// Serving helpers.
void SendAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

// Waits until the client closes (or the peer stops).
void WaitForClose(int fd) {
  char c[256];
  while (::recv(fd, c, sizeof c, 0) > 0) {
  }
}

// Answers each line "X\n" with "ok X\n".
void AnswerLines(int fd) {
  std::string pending;
  char buf[512];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      SendAll(fd, "ok " + pending.substr(0, nl + 1));
      pending.erase(0, nl + 1);
    }
  }
}

// The number of real USB printers attached (none on a build machine); the
// virtual ones are listed after them.
int RealPrinters() {
  static const int n = [] {
    EnvVar none("VXR_RW_VIRTUAL", std::nullopt);
    return Lib().USBPrintRefresh();
  }();
  return n;
}

std::string UsbPort(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "USB%03d", n);
  return buf;
}

class VirtualPrinters : public ::testing::Test {
 protected:
  void SetUp() override { m_real = RealPrinters(); }

  // Lists the printers of an INI text; the number of printers.
  int Refresh(const std::string& ini) {
    m_virtual.reset();
    m_virtual = std::make_unique<EnvVar>("VXR_RW_VIRTUAL", m_tempDir.Write("printers.ini", ini));
    return Lib().USBPrintRefresh();
  }

  // A virtual printer index as the library counts, from 1.
  int Number(int virtualIndex) const { return m_real + virtualIndex + 1; }

  struct Hwid {
    std::string Port, DeviceId, PrintFile;
  };
  Hwid Describe(int printer) const {
    char port[1024] = {}, id[1024] = {}, file[1024] = {};
    unsigned size = sizeof file;
    Lib().GetUSBPrintFileName(printer, file, &size);
    Lib().GetUSBHWID(printer, port, sizeof port, id, sizeof id);
    return {port, id, file};
  }

  std::string Sock(const std::string& name) const { return m_tempDir.File(name); }

  TempDir m_tempDir;
  EnvVar m_ports{"QV_USB_PORTS_FILE", m_tempDir.File("usb-ports.ini")};
  std::unique_ptr<EnvVar> m_virtual;
  int m_real = 0;
};

// ---- enumeration -----------------------------------------------------------

TEST_F(VirtualPrinters, ListsSectionsInFileOrderAfterTheRealPrinters) {
  int n = Refresh(
      "[second-by-name]\n"
      "Socket=" + Sock("a.sock") + "\n"
      "DeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;\n"
      "PrintFile=QA-210 on desk\n"
      "[first-by-name]\n"
      "Socket=b.sock\n"
      "DeviceID=MFG:Quorvant;MDL:QA-310;SN:VQ0002;\n");
  ASSERT_EQ(n, m_real + 2);

  Hwid a = Describe(m_real), b = Describe(m_real + 1);
  EXPECT_EQ(a.Port, UsbPort(m_real + 1));
  EXPECT_EQ(b.Port, UsbPort(m_real + 2));
  EXPECT_EQ(a.DeviceId, "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;");
  EXPECT_EQ(b.DeviceId, "MFG:Quorvant;MDL:QA-310;SN:VQ0002;");
  EXPECT_EQ(a.PrintFile, "QA-210 on desk");
  EXPECT_EQ(b.PrintFile, "b.sock") << "default: the Socket value as written";
}

TEST_F(VirtualPrinters, PortNameFollowsTheDeviceNotItsPlaceInTheList) {
  std::string qa210 = "[p]\nSocket=x\nDeviceID=MFG:Quorvant;MDL:QA-210;SN:VQ0001;\n";
  std::string qa310 = "[q]\nSocket=y\nDeviceID=MFG:Quorvant;MDL:QA-310;SN:VQ0002;\n";
  std::string qa210b = "[r]\nSocket=z\nDeviceID=MFG:Quorvant;MDL:QA-210;SN:VQ0003;\n";
  ASSERT_EQ(Refresh(qa210 + qa310), m_real + 2);
  std::string port210 = Describe(m_real).Port, port310 = Describe(m_real + 1).Port;
  EXPECT_NE(port210, port310);

  // Reordered, with a newcomer (same model, other serial) and one unplugged.
  ASSERT_EQ(Refresh(qa210b + qa310), m_real + 2);
  EXPECT_EQ(Describe(m_real + 1).Port, port310);
  std::string newcomer = Describe(m_real).Port;
  EXPECT_NE(newcomer, port210);
  EXPECT_NE(newcomer, port310);

  // Plugged back: its old name again.
  ASSERT_EQ(Refresh(qa310 + qa210), m_real + 2);
  EXPECT_EQ(Describe(m_real + 1).Port, port210);
  EXPECT_EQ(Describe(m_real).Port, port310);
}

TEST_F(VirtualPrinters, NoFileOrNoVariableListsNoVirtualPrinter) {
  {
    EnvVar missing("VXR_RW_VIRTUAL", m_tempDir.File("does-not-exist.ini"));
    errno = EIO;
    const int count = Lib().USBPrintRefresh();
    const int error = errno;
    EXPECT_EQ(count, m_real);
    // Root may open every USB printer: errno says none was left out.
    EXPECT_TRUE(error == 0 || error == EACCES) << error;
    if (::geteuid() == 0) {
      EXPECT_EQ(error, 0);
    }
  }
  EnvVar none("VXR_RW_VIRTUAL", std::nullopt);
  EXPECT_EQ(Lib().USBPrintRefresh(), m_real);
}

TEST_F(VirtualPrinters, UnknownPrinterNumbersLeaveBuffersAlone) {
  ASSERT_EQ(Refresh("[p]\nSocket=x\nDeviceID=MFG:Q;MDL:M;\n"), m_real + 1);
  for (int printer : {-1, m_real + 1, 1 << 30}) {
    SCOPED_TRACE(printer);
    char port[8], id[8], file[8];
    std::memset(port, 'x', sizeof port);
    std::memset(id, 'x', sizeof id);
    std::memset(file, 'x', sizeof file);
    unsigned size = sizeof file;
    Lib().GetUSBPrintFileName(printer, file, &size);
    Lib().GetUSBHWID(printer, port, sizeof port, id, sizeof id);
    EXPECT_EQ(std::string(port, 8), "xxxxxxxx");
    EXPECT_EQ(std::string(id, 8), "xxxxxxxx");
    EXPECT_EQ(std::string(file, 8), "xxxxxxxx");
    errno = 0;
    const std::intptr_t handle = Lib().OpenPrinterUSBPort(printer + 1);
    const int error = errno;
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(error, ENODEV) << "an unknown number is no printer";
  }
}

// Texts are cut to the buffer size given, always zero-terminated within it,
// and nothing past the size is touched.
TEST_F(VirtualPrinters, TextsStayWithinTheGivenSizes) {
  const std::string id = "MFG:Quorvant;MDL:QA-210;SN:VQ0001;";
  const std::string file = "print-file-name";
  ASSERT_EQ(Refresh("[p]\nSocket=s\nDeviceID=" + id + "\nPrintFile=" + file + "\n"), m_real + 1);
  const int printer = m_real;
  const std::string port = Describe(printer).Port;
  ASSERT_EQ(port.size(), 6u);

  const std::vector<int> sizes = {0, 1, 2, 6, 7, 15, 16, 34, 35, 36};
  constexpr int kGuard = 64;
  auto expectCut = [&](const char* buf, int size, const std::string& text) {
    if (size > 0) {
      std::size_t len = ::strnlen(buf, static_cast<std::size_t>(size));
      EXPECT_LT(len, static_cast<std::size_t>(size)) << "not zero-terminated within the size";
      EXPECT_EQ(std::string(buf, len), text.substr(0, static_cast<std::size_t>(size - 1)));
    }
    for (int i = size; i < kGuard; ++i) {
      ASSERT_EQ(buf[i], '#') << "byte " << i << " beyond the size was written";
    }
  };
  for (int size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    char a[kGuard], b[kGuard];
    std::memset(a, '#', sizeof a);
    std::memset(b, '#', sizeof b);
    Lib().GetUSBHWID(printer, a, size, b, size);
    expectCut(a, size, port);
    expectCut(b, size, id);

    std::memset(a, '#', sizeof a);
    unsigned room = static_cast<unsigned>(size);
    int whole = Lib().GetUSBPrintFileName(printer, a, &room);
    expectCut(a, size, file);
    EXPECT_EQ(whole, size > static_cast<int>(file.size()) ? 1 : 0);
    EXPECT_EQ(room, file.size() + 1) << "the room the whole name needs";
  }
  // Null buffers are skipped, not written through.
  EXPECT_EQ(Lib().GetUSBHWID(printer, nullptr, 16, nullptr, 64), 0);
  EXPECT_EQ(Lib().GetUSBPrintFileName(printer, nullptr, nullptr), 0);
}

// The texts are 8-bit ANSI in the code page of the user's locale, whatever
// the encoding of the virtual printers' file.
TEST_F(VirtualPrinters, TextsComeInTheCodePageOfTheLocale) {
  // "打印机" (printer) in UTF-8 and in GBK (code page 936).
  const std::string utf8 = "\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA";
  const std::string gbk = "\xB4\xF2\xD3\xA1\xBB\xFA";
  auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  struct Row {
    const char* What;
    const char* Lang;
    std::string File;
    std::string DeviceId, PrintFile;
  };
  const Row rows[] = {
      {"UTF-8 file, Chinese locale", "zh_CN.UTF-8",
       "\xEF\xBB\xBF[p]\nSocket=s\nDeviceID=MFG:Q;MDL:" + utf8 + ";\nPrintFile=" + utf8 + "\n",
       "MFG:Q;MDL:" + gbk + ";", gbk},
      {"ANSI file, Chinese locale", "zh_CN.UTF-8",
       "[p]\nSocket=s\nDeviceID=MFG:Q;MDL:" + gbk + ";\nPrintFile=" + gbk + "\n",
       "MFG:Q;MDL:" + gbk + ";", gbk},
      {"UTF-8 file, English locale", "en_US.UTF-8",
       "\xEF\xBB\xBF[p]\nSocket=s\nDeviceID=MFG:Q;MDL:Caf\xC3\xA9;\nPrintFile=" + utf8 + "\n",
       "MFG:Q;MDL:Caf\xE9;", std::string(9, '?')},  // one '?' for each byte it cannot hold
      {"UTF-16 file", "en_US.UTF-8",
       utf16("[p]\r\nSocket=s\r\nDeviceID=MFG:Q;MDL:M;\r\nPrintFile=File\r\n"), "MFG:Q;MDL:M;",
       "File"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    qv::test::ScopedLanguage language(row.Lang);
    ASSERT_EQ(Refresh(row.File), m_real + 1);
    const Hwid hwid = Describe(m_real);
    EXPECT_EQ(hwid.DeviceId, row.DeviceId);
    EXPECT_EQ(hwid.PrintFile, row.PrintFile);
  }
}

// ---- exchanges -------------------------------------------------------------

TEST_F(VirtualPrinters, OpenFailsWhenNothingListens) {
  // A path with no file, a socket file whose listener has gone, an empty
  // Socket key, and a regular file.
  {
    Peer gone(Sock("stale.sock"), WaitForClose);
  }
  m_tempDir.Write("plain-file", "not a socket");
  ASSERT_EQ(Refresh("[a]\nSocket=" + Sock("nobody.sock") + "\n[b]\nSocket=" + Sock("stale.sock") +
                    "\n[c]\nSocket=\n[d]\nSocket=plain-file\n"),
            m_real + 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    errno = 0;
    const std::intptr_t port = Lib().OpenPrinterUSBPort(Number(i));
    const int error = errno;
    EXPECT_EQ(port, -1);
    // A reason, but none that the program would read as no permission or
    // another program holding the printer.
    EXPECT_NE(error, 0);
    EXPECT_NE(error, EACCES);
    EXPECT_NE(error, EBUSY);
  }
}

TEST_F(VirtualPrinters, OpenDoesNotHangOnAPrinterThatTakesNoConnection) {
  // Listening with a full backlog and never accepting.
  Peer deaf(Sock("deaf.sock"), WaitForClose, 0, /*accept=*/false);
  std::vector<int> filling;
  for (int i = 0; i < 8; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, Sock("deaf.sock").c_str(), sizeof addr.sun_path - 1);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    filling.push_back(fd);
    if (r != 0) break;  // the backlog is full
  }
  ASSERT_EQ(Refresh("[p]\nSocket=" + Sock("deaf.sock") + "\n"), m_real + 1);
  EXPECT_EQ(Lib().OpenPrinterUSBPort(Number(0)), -1);
  for (int fd : filling) ::close(fd);
}

TEST_F(VirtualPrinters, WriteThenReadTheAnswer) {
  Peer peer(Sock("p.sock"), AnswerLines);
  ASSERT_EQ(Refresh("[p]\nSocket=p.sock\n"), m_real + 1);  // relative to the INI file
  intptr_t port = Lib().OpenPrinterUSBPort(Number(0));
  ASSERT_NE(port, -1);

  EXPECT_EQ(Write(port, "\x1b\x1d\x1e" "05\n"), 6);
  ReadResult r = Read(port, 32767, 2000);
  EXPECT_EQ(r.Error, 0);
  EXPECT_EQ(r.Bytes, "ok \x1b\x1d\x1e" "05\n");

  // A reply longer than asked for comes in pieces, in order.
  EXPECT_EQ(Write(port, "abcdefghij\n"), 11);
  std::string whole;
  for (int i = 0; i < 20 && whole.size() < 14; ++i) {
    ReadResult piece = Read(port, 4, 2000);
    ASSERT_EQ(piece.Error, 0);
    ASSERT_LE(piece.Bytes.size(), 4u);
    whole += piece.Bytes;
  }
  EXPECT_EQ(whole, "ok abcdefghij\n");
  EXPECT_EQ(Lib().CloseUSBPort(port), 1);
}

TEST_F(VirtualPrinters, ReadWithNothingToReadTimesOut) {
  Peer silent(Sock("s.sock"), WaitForClose);
  ASSERT_EQ(Refresh("[p]\nSocket=" + Sock("s.sock") + "\n"), m_real + 1);
  intptr_t port = Lib().OpenPrinterUSBPort(Number(0));
  ASSERT_NE(port, -1);
  // The worker's drain: five reads of 10 ms and one of 20 ms.
  for (int timeout : {10, 10, 10, 10, 10, 20, 0}) {
    SCOPED_TRACE(timeout);
    ReadResult r = Read(port, 32767, timeout);
    EXPECT_EQ(r.Bytes, "");
    EXPECT_EQ(r.Error, ETIMEDOUT);
  }
  Lib().CloseUSBPort(port);
}

TEST_F(VirtualPrinters, PeerClosingIsAFailureAfterItsLastBytes) {
  Peer brief(Sock("b.sock"), [](int fd) {
    SendAll(fd, "bye");
    ::shutdown(fd, SHUT_RDWR);
  });
  ASSERT_EQ(Refresh("[p]\nSocket=" + Sock("b.sock") + "\n"), m_real + 1);
  intptr_t port = Lib().OpenPrinterUSBPort(Number(0));
  ASSERT_NE(port, -1);

  // What it sent before closing is a good read. The peer may close between
  // the bytes and our read: keep reading until the close shows.
  std::string got;
  ReadResult r{};
  for (int i = 0; i < 10; ++i) {
    r = Read(port, 100, 2000);
    if (r.Error != 0) break;
    got += r.Bytes;
  }
  EXPECT_EQ(got, "bye");
  EXPECT_EQ(r.Bytes, "");
  EXPECT_EQ(r.Error, ECONNRESET);
  // It stays closed; a write to it fails without a SIGPIPE killing us.
  EXPECT_EQ(Read(port, 100, 10).Error, ECONNRESET);
  EXPECT_EQ(Write(port, "more"), -2);
  Lib().CloseUSBPort(port);
}

TEST_F(VirtualPrinters, WriteToAPrinterThatStopsReadingIsShort) {
  Peer stuck(Sock("st.sock"), [](int fd) {
    // Never reads; waits until the connection ends.
    pollfd p{fd, POLLRDHUP, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  });
  ASSERT_EQ(Refresh("[p]\nSocket=" + Sock("st.sock") + "\n"), m_real + 1);
  intptr_t port = Lib().OpenPrinterUSBPort(Number(0));
  ASSERT_NE(port, -1);
  std::string big(16 << 20, 'x');  // far more than the socket buffers hold
  int sent = Write(port, big, 50);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(big.size()));
  Lib().CloseUSBPort(port);
}

TEST_F(VirtualPrinters, EveryOpenIsANewConnection) {
  Peer peer(Sock("p.sock"), AnswerLines);
  ASSERT_EQ(Refresh("[p]\nSocket=" + Sock("p.sock") + "\n"), m_real + 1);
  for (int i = 0; i < 3; ++i) {
    intptr_t port = Lib().OpenPrinterUSBPort(Number(0));
    ASSERT_NE(port, -1);
    EXPECT_EQ(Write(port, "x\n"), 2);
    EXPECT_EQ(Read(port, 100, 2000).Bytes, "ok x\n");
    EXPECT_EQ(Lib().CloseUSBPort(port), 1);
  }
  EXPECT_EQ(peer.Connections(), 3);
}

TEST_F(VirtualPrinters, UnknownHandlesFail) {
  Peer peer(Sock("p.sock"), AnswerLines);
  ASSERT_EQ(Refresh("[p]\nSocket=" + Sock("p.sock") + "\n"), m_real + 1);
  intptr_t port = Lib().OpenPrinterUSBPort(Number(0));
  ASSERT_NE(port, -1);
  ASSERT_EQ(Lib().CloseUSBPort(port), 1);
  for (intptr_t h : {port, intptr_t{-1}, intptr_t{0}, intptr_t{987654}}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(Write(h, "x\n"), -2);
    ReadResult r = Read(h, 10, 10);
    EXPECT_EQ(r.Bytes, "");
    EXPECT_NE(r.Error, 0);
    EXPECT_EQ(Lib().CloseUSBPort(h), 0);
  }
}

// Workers of several printers exchange at once, each through its own
// handles, while the user-interface thread keeps rescanning and reading the
// printer list.
TEST_F(VirtualPrinters, ExchangesOnSeveralThreadsWhileRescanning) {
  Peer p1(Sock("1.sock"), AnswerLines), p2(Sock("2.sock"), AnswerLines);
  ASSERT_EQ(Refresh("[a]\nSocket=1.sock\nDeviceID=MFG:Q;MDL:A;SN:1;\n"
                    "[b]\nSocket=2.sock\nDeviceID=MFG:Q;MDL:B;SN:2;\n"),
            m_real + 2);
  const std::string portA = Describe(m_real).Port;

  constexpr int kThreads = 6, kExchanges = 40;
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  std::thread scanner([&] {
    while (!done) {
      if (Lib().USBPrintRefresh() != m_real + 2 || Describe(m_real).Port != portA) ++failures;
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kExchanges; ++i) {
        intptr_t port = Lib().OpenPrinterUSBPort(Number(t % 2));
        if (port == -1) {
          ++failures;
          continue;
        }
        std::string msg = "t" + std::to_string(t) + "-" + std::to_string(i) + "\n";
        std::string expected = "ok " + msg, got;
        if (Write(port, msg) != static_cast<int>(msg.size())) ++failures;
        while (got.size() < expected.size()) {
          ReadResult r = Read(port, static_cast<int>(expected.size() - got.size()), 2000);
          if (r.Error != 0) break;
          got += r.Bytes;
        }
        if (got != expected) ++failures;
        Lib().CloseUSBPort(port);
      }
    });
  }
  for (auto& w : workers) w.join();
  done = true;
  scanner.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(p1.Connections() + p2.Connections(), kThreads * kExchanges);
}

}  // namespace
