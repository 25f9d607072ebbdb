// The serial and network links for real: a session on a pseudo-terminal with
// a printer answering on its other end, a session on a queue whose printer
// is qvprinter-sim on loopback TCP, and the faults of each link as rows of
// tables (plain loopback sockets for the network's).
#include "ApplyChanges.h"
#include "FakePortLibrary.h"
#include "FakeSpooler.h"
#include "GlobalStrings.h"
#include "Link.h"
#include "LinkKinds.h"
#include "MenuModel.h"
#include "PrinterSession.h"
#include "PtyPrinter.h"
#include "RecordingFrontEnd.h"
#include "ScopedEnv.h"
#include "SetCommand.h"
#include "SimulatedPrinters.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using qv::LinkFault;
using Clock = std::chrono::steady_clock;

constexpr int kFormLength = 1;  // base page: two value bytes

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The command that sets item (page, index) to value, as the windows send it.
qv::Bytes SetCommand(const qv::MenuModel& model, std::uint8_t page, std::int32_t index, std::int32_t value) {
  qv::MenuItem item;
  model.GetItem(page, index, item);
  return qv::HexStrToBytes(qv::ComposeSetItemCommand(model.GlobalInfos(), item, value));
}

std::int32_t LastRuleValue(const qv::MenuModel& model, std::uint8_t page, std::int32_t index) {
  qv::MenuItem item;
  model.GetItem(page, index, item);
  return item.Rule->RuleValue.back();
}

// --- a session on a serial line -----------------------------------------------

class SerialSession : public ::testing::Test {
 protected:
  void SetUp() override {
    language.emplace("en_US.UTF-8");
    qv::LoadGlobalStrings("RESSTRING");
    pty.emplace(QV_SAMPLE_MENU);
    Queue(pty->Uri());
    session.emplace("QA-210", frontEnd, qv::PrinterServices{ports, spooler});
    ASSERT_TRUE(session->SetFiles(dir.File("QA-210"), QV_SAMPLE_MENU));
    qv::MenuModel model;
    model.LoadAllFromFile(QV_SAMPLE_MENU);
    session->Model() = std::move(model);
  }
  void TearDown() override {
    session.reset();
    pty.reset();
    language.reset();
  }
  void Queue(const std::string& uri) { spooler.queues["QA-210"] = {"Quorvant QA-210", uri, true}; }
  qv::MenuModel& Model() { return session->Model(); }

  std::optional<qv::test::ScopedLanguage> language;
  qv::test::TempDir dir;
  std::optional<qvtest::PtyPrinter> pty;
  qv::test::FakePortLibrary ports;
  qvtest::FakeSpooler spooler;
  qvtest::RecordingFrontEnd frontEnd;
  std::optional<qv::PrinterSession> session;
};

TEST_F(SerialSession, PageReadItemSetWithReadBackAndCardSettings) {
  ASSERT_EQ(session->FindRoute(), std::nullopt);
  EXPECT_EQ(session->RouteKey(), "serial");
  EXPECT_TRUE(session->CanRead());
  EXPECT_EQ(session->WhyNoRead(), "");
  EXPECT_EQ(session->RouteText(), "serial line " + pty->Path() + " (9600 8N1, DTR/DSR)");

  ASSERT_TRUE(session->ReadPage(qv::kPageBase));
  qv::MenuItem item;
  Model().GetItem(qv::kPageBase, kFormLength, item);
  EXPECT_EQ(session->Current(qv::kPageBase, kFormLength), item.ValueDefault);

  const std::int32_t value = LastRuleValue(Model(), qv::kPageBase, kFormLength);
  ASSERT_NE(value, item.ValueDefault);
  EXPECT_TRUE(session->Send(SetCommand(Model(), qv::kPageBase, kFormLength, value)));
  session->PauseBeforeRead();
  EXPECT_EQ(session->ReadItem(qv::kPageBase, kFormLength), value);
  ASSERT_TRUE(session->ReadPage(qv::kPageBase));
  EXPECT_EQ(session->Current(qv::kPageBase, kFormLength), value);

  // The card records travel the same link.
  const std::optional<qv::CardSettings> card = session->ReadCardSettings(true);
  ASSERT_TRUE(card.has_value());
  EXPECT_TRUE(card->topOfForm.has_value());
  EXPECT_EQ(pty->NoisyRequests(), 0);
  EXPECT_TRUE(frontEnd.texts.empty());
}

TEST_F(SerialSession, RestoreWritesAndConfirmsEveryItem) {
  ASSERT_EQ(session->FindRoute(), std::nullopt);
  const std::vector<qv::ValueChange> changes{
      {{qv::kPageBase, 0}, LastRuleValue(Model(), qv::kPageBase, 0)},
      {{qv::kPageBase, kFormLength}, LastRuleValue(Model(), qv::kPageBase, kFormLength)},
      {{qv::kPageMaintenance, 5}, LastRuleValue(Model(), qv::kPageMaintenance, 5)}};
  const qv::ApplyReport r = qv::ApplyChanges(*session, changes, false);
  EXPECT_FALSE(r.Failed) << r.Error;
  EXPECT_FALSE(r.Unconfirmed);
  for (const qv::ChangeOutcome& o : r.Outcomes) EXPECT_EQ(o.Status, qv::ChangeStatus::Confirmed) << qv::StatusKey(o.Status);
}

// Line settings that differ from the printer's: the replies are noise, and
// nothing is ever confirmed. (A pseudo-terminal always keeps 8 data bits
// without parity, whatever is set, so only speed and flow control can
// differ on one.)
TEST_F(SerialSession, WrongLineSettingsAreNeverConfirmed) {
  const char* const rows[] = {
      "baud=19200+bits=8+parity=none+flow=dtrdsr",
      "baud=115200",
      "baud=9600+bits=8+parity=none+flow=soft",
  };
  for (const char* options : rows) {
    SCOPED_TRACE(options);
    Queue(pty->Uri(options));
    ASSERT_EQ(session->FindRoute(), std::nullopt);
    const int noisyBefore = pty->NoisyRequests();
    EXPECT_FALSE(session->ReadPage(qv::kPageBase));
    EXPECT_TRUE(session->LastFault() == LinkFault::BadReply || session->LastFault() == LinkFault::NoReply)
        << qv::LinkFaultKey(session->LastFault());
    EXPECT_EQ(session->ReadItem(qv::kPageBase, kFormLength), std::nullopt);
    const qv::ApplyReport r =
        qv::ApplyChanges(*session, {{{qv::kPageBase, kFormLength}, LastRuleValue(Model(), qv::kPageBase, kFormLength)}}, false);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Outcomes[0].Status, qv::ChangeStatus::NotSent);
    EXPECT_GT(pty->NoisyRequests(), noisyBefore);
  }
}

TEST_F(SerialSession, TheLineIsPutBackAsItWas) {
  const int fd = ::open(pty->Path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(fd, &before), 0);
  before.c_lflag |= ICANON | ECHO;
  before.c_iflag |= ICRNL;
  ::cfsetospeed(&before, B1200);
  ::cfsetispeed(&before, B1200);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(fd, &before), 0);

  ASSERT_EQ(session->FindRoute(), std::nullopt);
  // The program's settings while it talks (raw, 9600): the printer answers.
  const int noisy = pty->NoisyRequests();
  before.c_lflag &= ~(ICANON | ECHO);  // an echo of the printer's replies would feed them back to it
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
  ASSERT_TRUE(session->ReadPage(qv::kPageBase));
  EXPECT_EQ(pty->NoisyRequests(), noisy);
  termios after{};
  ASSERT_EQ(::tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B1200));
  ::close(fd);
}

TEST_F(SerialSession, ALineHeldByAnotherProgramIsBusyAndNothingIsSent) {
  ASSERT_EQ(session->FindRoute(), std::nullopt);
  const int fd = ::open(pty->Path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(session->ReadPage(qv::kPageBase));
  EXPECT_EQ(session->LastFault(), LinkFault::Busy);
  ASSERT_FALSE(frontEnd.texts.empty());
  EXPECT_TRUE(Contains(frontEnd.texts.back(), pty->Path())) << frontEnd.texts.back();
  EXPECT_EQ(frontEnd.texts.back(), qv::FormatText(qv::g_GlobalString.SerialLineBusy, pty->Path()));
  EXPECT_FALSE(session->Send({0x1B, 0x40}));
  EXPECT_EQ(session->LastFault(), LinkFault::Busy);
  ::close(fd);
  EXPECT_TRUE(session->ReadPage(qv::kPageBase));
}

// Run as a user without access (a child that gives up root).
TEST_F(SerialSession, NoPermissionNamesTheDialoutGroup) {
  ASSERT_EQ(::chmod(pty->Path().c_str(), 0600), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
    qv::ExchangeRequest request;
    request.bytes = {0x1B, 0x40};
    const qv::ExchangeResult r = qv::SerialExchange(pty->Path(), qv::LineSettings{}, request);
    const std::string out = std::string(qv::LinkFaultKey(r.fault)) + "\n" + r.message;
    if (::write(pipeFds[1], out.data(), out.size()) < 0) _exit(4);
    _exit(0);
  }
  ::close(pipeFds[1]);
  std::string got;
  char buf[1024];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(got.substr(0, got.find('\n')), "no-permission");
  EXPECT_TRUE(Contains(got, "\"dialout\"")) << got;
  EXPECT_TRUE(Contains(got, pty->Path())) << got;
}

// The adapter pulled out while a restore writes: the command written into it
// is not confirmed, the one that finds the line gone fails, the rest are not
// sent; the user is told. (How many commands go out before the line is gone
// depends on when the printer's end takes them, so the outcomes are checked
// for their order.)
TEST_F(SerialSession, UnpluggedInTheMiddleOfARestore) {
  ASSERT_EQ(session->FindRoute(), std::nullopt);
  const std::vector<qv::ValueChange> changes{
      {{qv::kPageBase, kFormLength}, LastRuleValue(Model(), qv::kPageBase, kFormLength)},
      {{qv::kPageAdvance, 6}, LastRuleValue(Model(), qv::kPageAdvance, 6)},
      {{qv::kPageMaintenance, 5}, LastRuleValue(Model(), qv::kPageMaintenance, 5)},
      {{qv::kPageMaintenance, 1}, 0x800001}};  // the pins: a command of its own
  pty->UnplugAfter(3);  // the three page reads are answered, then the line goes
  const auto start = Clock::now();
  const qv::ApplyReport r = qv::ApplyChanges(*session, changes, false);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(r.Failed);
  ASSERT_EQ(r.Commands.size(), 4u);
  std::string order;  // one letter per command: r(not read back) f(ailed) n(ot sent)
  for (const qv::CommandSent& c : r.Commands) {
    const qv::ChangeStatus s = r.Outcomes[c.Outcomes.at(0)].Status;
    order += s == qv::ChangeStatus::NotReadBack ? 'r' : s == qv::ChangeStatus::Failed ? 'f'
           : s == qv::ChangeStatus::NotSent     ? 'n' : '?';
  }
  EXPECT_TRUE(order == "fnnn" || order == "rfnn" || order == "rrfn" || order == "rrrf") << order;
  ASSERT_FALSE(frontEnd.texts.empty());
  EXPECT_EQ(frontEnd.texts.back(), qv::FormatText(qv::g_GlobalString.SerialLineGone, pty->Path()));
}

// Device URIs that cannot be used are refused with the reason; options the
// program does not know are passed over, with a note.
TEST_F(SerialSession, DeviceUrisThatCannotBeUsed) {
  const struct {
    const char* uri;
    const char* reason;  // part of the message; nullptr: usable
  } rows[] = {
      {"serial:/dev/ttyS0?baud=12345", "cannot run at 12345 baud"},
      {"serial:/dev/ttyS0?baud=fast", "\"fast\""},
      {"serial:/dev/ttyS0?bits=9", "\"9\""},
      {"serial:/dev/ttyS0?parity=maybe", "\"maybe\""},
      {"serial:/dev/ttyS0?flow=sideways", "\"sideways\""},
      {"serial:/dev/ttyS0?baud=%zz", "not encoded properly"},
      {"serial:?baud=9600", "no serial device path"},
      {"socket://", "no host"},
      {"socket://printer:0", "\"0\""},
      {"socket://printer:70000", "\"70000\""},
      {"socket://[::1:9100", "\"]\""},
      {"socket://[::1]:9100", nullptr},
      {"serial:/dev/ttyUSB0?baud=115200&bits=7&parity=ODD&flow=RTSCTS&stop=2", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.uri);
    Queue(row.uri);
    const std::optional<std::string> why = session->FindRoute();
    if (!row.reason) {
      EXPECT_EQ(why, std::nullopt);
      continue;
    }
    ASSERT_TRUE(why.has_value());
    EXPECT_TRUE(Contains(*why, "device URI")) << *why;
    EXPECT_TRUE(Contains(*why, row.reason)) << *why;
  }
  EXPECT_TRUE(frontEnd.texts.empty());
  Queue(pty->Uri("baud=9600+bits=8+parity=none+flow=dtrdsr+speed=fast+color=blue"));
  EXPECT_EQ(session->FindRoute(), std::nullopt);
  ASSERT_EQ(frontEnd.texts.size(), 1u);
  EXPECT_TRUE(Contains(frontEnd.texts[0], "speed, color")) << frontEnd.texts[0];
  EXPECT_TRUE(session->ReadPage(qv::kPageBase));
}

// The printer's own baud rate set over the line: the read-back talks at the
// new speed and confirms it, and the queue's device URI must follow (the
// lpadmin command is given; a spooler that cannot change queues refuses).
TEST_F(SerialSession, TheLineFollowsThePrintersOwnSettings) {
  ASSERT_EQ(session->FindRoute(), std::nullopt);
  qv::MenuItem baud;
  Model().GetItem(qv::kPageAdvance, 0, baud);
  ASSERT_EQ(baud.Name, "BaudRate");
  const std::int32_t to19200 = 4;
  const std::vector<qv::ValueChange> changes{{{qv::kPageAdvance, 0}, to19200}};

  const auto line = session->ExpectLineChange({{qv::kPageAdvance, 0, to19200}});
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->baud, 19200);
  EXPECT_EQ(session->QueueUriChangeNeeded(), std::nullopt);  // nothing sent yet
  const qv::ApplyReport r = qv::ApplyChanges(*session, changes, false);
  EXPECT_EQ(r.Outcomes[0].Status, qv::ChangeStatus::Confirmed) << qv::StatusKey(r.Outcomes[0].Status);
  EXPECT_EQ(pty->Register(0x50), to19200);
  EXPECT_EQ(session->RouteText(), "serial line " + pty->Path() + " (19200 8N1, DTR/DSR)");
  EXPECT_EQ(pty->NoisyRequests(), 0);

  const auto change = session->QueueUriChangeNeeded();
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->uri, "serial:" + pty->Path() + "?baud=19200+bits=8+parity=none+flow=dtrdsr");
  EXPECT_EQ(change->command, "lpadmin -p QA-210 -v '" + change->uri + "'");  // "?" quoted for the shell
  EXPECT_EQ(session->UpdateQueueUri(*change), std::optional<std::string>("this spooler cannot change a queue"));

  // Back to 9600 without telling the session: the read-back at 19200 gets
  // noise, and nothing is confirmed.
  const qv::ApplyReport blind = qv::ApplyChanges(*session, {{{qv::kPageAdvance, 0}, 3}}, false);
  EXPECT_NE(blind.Outcomes[0].Status, qv::ChangeStatus::Confirmed);
}

TEST(LineSettingsText, UriAndTextRoundTrip) {
  qv::LineSettings line;
  line.baud = 115200;
  line.bits = 7;
  line.parity = qv::Parity::Odd;
  line.flow = qv::FlowControl::Hard;
  line.stopBits = 2;
  EXPECT_EQ(qv::LineText(line), "115200 7O2, RTS/CTS");
  const std::string uri = qv::SerialUriText("/dev/ttyUSB0", line);
  EXPECT_EQ(uri, "serial:/dev/ttyUSB0?baud=115200+bits=7+parity=odd+flow=hard+stop=2");
  const auto parsed = qv::ParseSerialUri(uri);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->line, line);
  EXPECT_EQ(parsed->device, "/dev/ttyUSB0");
  EXPECT_EQ(qv::ParseSerialUri("serial:/dev/ttyS0")->line, qv::LineSettings{});  // CUPS's defaults
  // The "serial:///path" form is read as /path: a path that itself begins
  // with "//" is written in that form, so that it keeps its slashes.
  for (const std::string device : {"/dev/ttyS0", "//dev/ttyS0", "////x"}) {
    const auto again = qv::ParseSerialUri(qv::SerialUriText(device, line));
    ASSERT_TRUE(again.has_value()) << device;
    EXPECT_EQ(again->device, device);
    EXPECT_EQ(again->line, line);
  }
}

// --- a session on a network printer (qvprinter-sim on loopback TCP) ------------

class NetworkSession : public ::testing::Test {
 protected:
  void SetUp() override {
    language.emplace("en_US.UTF-8");
    qv::LoadGlobalStrings("RESSTRING");
    printers.emplace();
    printer = &printers->Add("QA-210", "VQ0003", {}, true);
    ASSERT_TRUE(printers->Start(*printer)) << printer->sim.Error();
    printers->Cups().AddQueue("QA-210-NET", "socket://127.0.0.1:" + std::to_string(printer->tcpPort));
    session.emplace("QA-210-NET", frontEnd);
    ASSERT_TRUE(session->SetFiles(printers->File("QA-210-NET"), QV_SAMPLE_MENU));
    qv::MenuModel model;
    model.LoadAllFromFile(QV_SAMPLE_MENU);
    session->Model() = std::move(model);
  }
  void TearDown() override {
    session.reset();
    printers->Cups().RemoveQueue("QA-210-NET");
    printers.reset();
    language.reset();
  }
  qv::MenuModel& Model() { return session->Model(); }

  std::optional<qv::test::ScopedLanguage> language;
  std::optional<qvtest::SimulatedPrinters> printers;
  qvtest::SimulatedPrinters::Printer* printer = nullptr;
  qvtest::RecordingFrontEnd frontEnd;
  std::optional<qv::PrinterSession> session;
};

TEST_F(NetworkSession, PageReadItemSetWithReadBackAndRestore) {
  ASSERT_EQ(session->FindRoute(), std::nullopt);
  EXPECT_EQ(session->RouteKey(), "network");
  EXPECT_EQ(session->RouteText(), "network 127.0.0.1:" + std::to_string(printer->tcpPort));
  EXPECT_TRUE(session->CanRead());
  ASSERT_TRUE(session->ReadPage(qv::kPageBase));
  const std::int32_t value = LastRuleValue(Model(), qv::kPageBase, kFormLength);
  ASSERT_NE(session->Current(qv::kPageBase, kFormLength), value);
  EXPECT_TRUE(session->Send(SetCommand(Model(), qv::kPageBase, kFormLength, value)));
  EXPECT_EQ(session->ReadItem(qv::kPageBase, kFormLength), value);

  const qv::ApplyReport r = qv::ApplyChanges(
      *session, {{{qv::kPageBase, 0}, LastRuleValue(Model(), qv::kPageBase, 0)},
                 {{qv::kPageMaintenance, 5}, LastRuleValue(Model(), qv::kPageMaintenance, 5)}}, false);
  EXPECT_FALSE(r.Failed) << r.Error;
  for (const qv::ChangeOutcome& o : r.Outcomes) EXPECT_EQ(o.Status, qv::ChangeStatus::Confirmed);
  EXPECT_TRUE(session->ReadCardSettings(false).has_value());
  EXPECT_TRUE(frontEnd.texts.empty());
}

// --- the network link's faults, on plain loopback sockets ----------------------

// A listener on 127.0.0.1 that treats each connection as `serve` says.
class Peer {
 public:
  explicit Peer(std::function<void(int fd)> serve, int backlog = 4) : m_serve(std::move(serve)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof in;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || ::listen(m_fd, backlog) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&in), &len) != 0)
      throw std::runtime_error("no loopback listener");
    m_port = ntohs(in.sin_port);
    if (m_serve)
      m_thread = std::thread([this] {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c >= 0) m_serve(c);
      });
  }
  ~Peer() {
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_fd);
  }
  int Port() const { return m_port; }
  int Fd() const { return m_fd; }

 private:
  std::function<void(int)> m_serve;
  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
};

// Reads the request (whatever comes within 200 ms).
std::string TakeRequest(int fd) {
  char buf[512];
  timeval tv{0, 200000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(NetworkFaults, EachFaultIsTypedAndNothingHangs) {
  qv::LoadGlobalStrings("RESSTRING");
  qv::ExchangeRequest request;
  request.bytes = qv::HexStrToBytes("1B 1D 1E 05 03 01 21 1B 1D 1F");
  request.reply.maxBytes = 1024;
  request.reply.fromHead = true;
  request.reply.endMark = qv::HexStrToBytes("1B 1D 1F");
  request.reply.timeoutMs = 300;
  const std::string whole = "\x1B\x1D\x1E\x05\x03\x01\x21\x01\x05\x1B\x1D\x1F";

  struct Row {
    const char* name;
    std::function<void(int)> serve;  // empty: nobody accepts
    LinkFault fault;
    bool refused = false;  // the port is closed
  };
  const Row rows[] = {
      {"answers", [&](int c) { TakeRequest(c); ::send(c, whole.data(), whole.size(), MSG_NOSIGNAL); ::close(c); },
       LinkFault::None},
      {"answers noise", [&](int c) { TakeRequest(c); ::send(c, "\xF0\x0F\x55", 3, MSG_NOSIGNAL); ::close(c); },
       LinkFault::BadReply},
      {"silent", [&](int c) { TakeRequest(c); std::this_thread::sleep_for(std::chrono::milliseconds(600)); ::close(c); },
       LinkFault::NoReply},
      {"resets", [&](int c) {
         TakeRequest(c);
         linger l{1, 0};
         ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
         ::close(c);
       }, LinkFault::Gone},
      {"closes mid-reply", [&](int c) { TakeRequest(c); ::send(c, whole.data(), 8, MSG_NOSIGNAL); ::close(c); },
       LinkFault::ShortReply},
      {"refused", {}, LinkFault::Busy, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int port;
    std::optional<Peer> peer;
    if (row.refused) {
      Peer closed({});
      port = closed.Port();
    } else {
      peer.emplace(row.serve);
      port = peer->Port();
    }
    auto link = qv::MakeNetworkLink("127.0.0.1", port, 500);
    const auto start = Clock::now();
    const qv::ExchangeResult r = link->Exchange(request);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(qv::LinkFaultKey(r.fault), std::string(qv::LinkFaultKey(row.fault)));
    if (row.fault == LinkFault::None) {
      EXPECT_EQ(std::string(r.reply.begin(), r.reply.end()), whole);
    }
    if (row.fault == LinkFault::Busy) {
      EXPECT_EQ(r.message, qv::FormatText(qv::g_GlobalString.NetworkPrinterBusy, "127.0.0.1:" + std::to_string(port)));
      EXPECT_FALSE(r.trace.opened);
    }
  }
}

// A printer busy with a job takes no connection: its queue of connections
// is full, so a new one is never accepted. Busy, within the connect time.
TEST(NetworkFaults, APrinterThatTakesNoConnectionIsBusy) {
  qv::LoadGlobalStrings("RESSTRING");
  Peer full({}, 0);
  std::vector<int> waiting;
  // Fill the listener's queue: connections beyond it do not complete.
  for (int i = 0; i < 8; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(static_cast<std::uint16_t>(full.Port()));
    ::connect(c, reinterpret_cast<sockaddr*>(&in), sizeof in);
    waiting.push_back(c);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto link = qv::MakeNetworkLink("127.0.0.1", full.Port(), 400);
  const auto start = Clock::now();
  const qv::ExchangeResult r = link->Send({0x1B, 0x40});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(qv::LinkFaultKey(r.fault), std::string("busy"));
  for (int c : waiting) ::close(c);
}

TEST(NetworkFaults, AHostThatDoesNotResolve) {
  qv::LoadGlobalStrings("RESSTRING");
  qv::LinkPlace place;
  auto link = qv::MakeLink("socket://no-such-printer.invalid:9100", place);
  EXPECT_EQ(link->Key(), "network");
  const qv::ExchangeResult r = link->Send({0x1B, 0x40});
  EXPECT_EQ(r.fault, LinkFault::BadAddress);
  EXPECT_TRUE(Contains(r.message, "no-such-printer.invalid")) << r.message;
}

}  // namespace
