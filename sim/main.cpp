// qvprinter-sim: a virtual Quorvant printer on a Unix-domain socket, a
// loopback TCP port or a serial line (a pseudo-terminal), for tests,
// demonstrations and people without the hardware. See --help.
#include "Locale.h"
#include "SimMenu.h"
#include "SimPrinter.h"
#include "SimServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The adjacent literals join into one string that --help writes to standard output in one piece.
// The defaults and limits quoted here are only text: the fallback model name and the accepted
// ranges are coded in main, and the other defaults are the initial values of the option structs. A
// change to one of them has to be made in both places.
constexpr char kUsage[] =
    "Usage: qvprinter-sim --socket PATH --menu FILE [options]\n"
    "       qvprinter-sim --serial|--tcp PORT --menu FILE [options]\n"
    "\n"
    "A virtual Quorvant dot-matrix printer. It listens on a Unix-domain stream\n"
    "socket, a loopback TCP port or a serial line (or on several of them at\n"
    "once), answers the settings protocol from the values of a menu file and\n"
    "keeps the values it is given between connections, whichever link they\n"
    "come on. It prints one line \"ready\" on standard output once it listens\n"
    "(with --serial, the line's path on a line of its own before it), and ends\n"
    "cleanly (socket file and link removed, exit status 0) on SIGTERM or SIGINT.\n"
    "\n"
    "Options:\n"
    "  --socket PATH        Unix-domain socket to listen on. It is set up under a\n"
    "                       lock on PATH.lock (created 0600, removed at the end),\n"
    "                       so a second simulator on PATH is refused. A socket\n"
    "                       file left at PATH is replaced only when it is this\n"
    "                       user's and nobody accepts on it; a live socket,\n"
    "                       another user's, or any other file is refused and\n"
    "                       left alone.\n"
    "  --menu FILE          menu file (INI, at most 16 MiB): the printer's items,\n"
    "                       their codes, widths and start values, and the file\n"
    "                       handed out as the compressed menu image.\n"
    "  --model NAME         model name in the model reply (default: the menu's\n"
    "                       GlobalSettings PrinterName, else QA-210).\n"
    "  --log FILE           append one line per connection: the bytes it sent, as\n"
    "                       upper-case hex pairs separated by blanks (the first\n"
    "                       1 MiB). Written when the connection ends (at the\n"
    "                       latest when the simulator ends); nothing for a\n"
    "                       connection that sent nothing. A new FILE is created\n"
    "                       0600; a symbolic link or anything but a regular file\n"
    "                       is refused.\n"
    "  --log-times          begin each log line with the connection's start and\n"
    "                       end on the monotonic clock, in microseconds: \"START\n"
    "                       END HEX...\" (to see which connections overlapped).\n"
    "  --tcp PORT           also listen on 127.0.0.1:PORT (loopback only), e.g. for\n"
    "                       a CUPS queue socket://127.0.0.1:PORT sending RAW jobs.\n"
    "                       PORT 0 takes a free port and names it on stderr.\n"
    "  --serial             also serve a serial line: a pseudo-terminal whose slave\n"
    "                       (e.g. /dev/pts/3) is printed on standard output on a\n"
    "                       line of its own before \"ready\". A host opens it as\n"
    "                       a serial port (raw mode; flush its input after the\n"
    "                       open). Each open, up to the last close, is one\n"
    "                       connection. Before anything runs, the host's line\n"
    "                       settings are compared with the printer's (baud\n"
    "                       rate, parity, data bits, flow control): when they\n"
    "                       differ, nothing the host sent is run and it gets\n"
    "                       as many bytes of line noise back (never 1B); with\n"
    "                       echo on, it gets nothing. The line starts raw with\n"
    "                       the printer's settings and then keeps what the host\n"
    "                       last set; they are read when the host's bytes are.\n"
    "  --serial-link PATH   also make PATH a symbolic link to the line (removed\n"
    "                       at the end). A link to another pseudo-terminal left\n"
    "                       there is replaced; anything else is refused.\n"
    "  --baud N             the printer's baud rate (default 9600)\n"
    "  --parity P           its parity: none (default), even or odd\n"
    "  --bits N             its data bits: 7 or 8 (default)\n"
    "  --flow F             its flow control: none, soft (XON/XOFF), hard\n"
    "                       (RTS/CTS) or dtrdsr (default none; dtrdsr and none\n"
    "                       look alike to the line). The menu's BaudRate, Parity,\n"
    "                       DataBit and Protocol items hold these settings when\n"
    "                       it has them: the options then give the items their\n"
    "                       start values (one the item has no choice for is\n"
    "                       refused), and a set of the items changes the line.\n"
    "  --busy-ms N          how long the job of --fault busy prints (default 0:\n"
    "                       the whole run).\n"
    "  --menu-separate      the menu reply carries only its 11-byte header; the\n"
    "                       image goes to the next connection as soon as it opens.\n"
    "  --measure-height N   height found by a measurement, 1/60 inch (default 201,\n"
    "                       85.0 mm).\n"
    "  --late-ms N          delay of --fault late-answer in ms (default 5000).\n"
    "  --idle-ms N          close a connection silent for N ms, or whose replies\n"
    "                       have not been read for N ms (default 30000).\n"
    "  --fault MODE         misbehave; may be given several times:\n"
    "      no-answer        read every command, never reply (values still change)\n"
    "      late-answer      every reply waits --late-ms\n"
    "      pieces           every reply in three chunks 30 ms apart\n"
    "      stray            the bytes 00 FF 00 before every reply\n"
    "      bad-crc          the model reply carries a wrong CRC-32\n"
    "      bad-image        the menu image's compressed data cannot be inflated\n"
    "      oversized-image  the menu image announces an inflated size of 32 MiB\n"
    "      oversized-length the menu reply announces and sends 40000 bytes\n"
    "                       (the image, then zeros)\n"
    "      empty-menu       the menu reply announces length 0 and sends no image\n"
    "      short-reply      a value reply ends after its record count (prefix,\n"
    "                       count and nothing else: no records, no tail)\n"
    "      no-read-back     the first value read after a set command gets no\n"
    "                       reply: the read before a write is answered, the set\n"
    "                       is taken (and its value saved as usual), the read-back\n"
    "                       after it is not; later reads are answered again\n"
    "      drop             close a connection as soon as it has sent something,\n"
    "                       without running or answering it\n"
    "      short-write      read only 4 bytes of a connection, then close it: the\n"
    "                       writer's write or its following read fails\n"
    "      menu-separate    same as --menu-separate\n"
    "    on the TCP port only (with --tcp):\n"
    "      busy             the printer prints a job (--busy-ms): it accepts no\n"
    "                       connection meanwhile. A connect still succeeds (the\n"
    "                       kernel queues up to 16), what is sent waits unread\n"
    "                       and unanswered, and is run once the job is done.\n"
    "      refuse           the port is taken but nobody listens: every\n"
    "                       connection is refused (ECONNREFUSED).\n"
    "      close-mid-reply  the first reply of a connection stops after half its\n"
    "                       bytes and the printer closes its side (an orderly\n"
    "                       end); frames after the answered one are not run.\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "Protocol (every frame starts 1B 1D 1E and ends with the menu's InstructionTail,\n"
    "default 1B 1D 1F; one write may hold several frames, each is run as it\n"
    "completes; a connection serves any number of frames):\n"
    "  value read   GetInstructionClass (default 1B 1D 1E 05 03) n c1..cn tail\n"
    "               -> ReturnPrefix (default 1B 1D 1E 05 03), record count, then per\n"
    "               known code in request order: code, width, value; tail. Unknown\n"
    "               codes get no record. Width = the item's ParameterCount:\n"
    "               1 one byte; 2 two bytes low first, bit 15 sign, 15 bits\n"
    "               magnitude; 3 three bytes high first. A count that disagrees\n"
    "               with the codes before the tail: those codes are answered.\n"
    "  enter        EnterInstruction (default 1B 1D 1E 05 01 1B 1D 1F)\n"
    "  set          an item's SetInstruction (longest match wins), its value bytes\n"
    "               (encoded as in a read; one byte: a negative value as value+256),\n"
    "               tail. Only between enter and save; takes effect at save, and\n"
    "               is dropped when the connection ends without save.\n"
    "  save         SaveInstruction (default 1B 1D 1E 05 02 1B 1D 1F)\n"
    "  card group   always present unless the menu defines the codes: 4B top of\n"
    "               form (2 bytes), 0A left margin (1), 0F copy mode (1, 7 = auto,\n"
    "               the start value), 4D passbook height (2), 4E measured height\n"
    "               (2); set heads 1B 1D 1E 04 13 (4B), 00 1A (4D), 00 0B (0A),\n"
    "               00 10 (0F). 1B 1D 1E 00 1B 00 00 1B 1D 1F measures at once\n"
    "               (any time): 4E := --measure-height.\n"
    "  model query  1B 1D 1E 04 0F 08 <8 challenge bytes> tail\n"
    "               -> 1B 1D 1E 04 0F, CRC-32 of the challenge (LSB first), 00 00,\n"
    "               name length m, m name bytes, tail.\n"
    "  menu query   1B 1D 1E 06 03 tail\n"
    "               -> 1B 1D 1E 06 03, image length L (4 bytes LE), 00 00, then\n"
    "               the L image bytes (no tail). Image: \"QV\" 01 00, inflated size\n"
    "               (4 bytes LE), 8 zero bytes, the menu file in zlib format.\n"
    "Other frames are ignored; bytes outside frames are skipped. Connections are\n"
    "served side by side (up to 32 at once); the values outlive them, setting\n"
    "mode and unsaved values do not. A connection whose peer has finished\n"
    "writing gets its remaining replies, then is closed. While 64 KiB of a\n"
    "connection's replies wait to be read, its further commands wait and\n"
    "nothing more is read from it (its writes block, as at a printer whose\n"
    "output buffer is full); nothing is lost once it reads again.\n"
    "\n"
    "Exit status: 0 after SIGTERM/SIGINT, --help or --version, 1 when the menu\n"
    "cannot be loaded or the sockets or the line cannot be opened, 2 for a wrong\n"
    "command line.\n";

// Set by the handler and handed to the server's Run by address. volatile sig_atomic_t is the type
// the C and C++ standards let a signal handler write while ordinary code reads it.
volatile std::sig_atomic_t g_Stop = 0;

// Only stores the flag, because very little else may be done inside a signal handler. The actual
// ending happens in main, once Run has returned and the server goes out of scope.
void OnSignal(int) { g_Stop = 1; }

// Hands back exit status 2, so that callers can print and leave with one return statement. The
// text is an argument of %s and not the format itself, so a percent sign typed by the user is
// printed as it stands.
int UsageError(const std::string& text) {
  std::fprintf(stderr, "qvprinter-sim: %s\nTry 'qvprinter-sim --help'.\n", text.c_str());
  return 2;
}

// Reads a whole decimal number from lo to hi, both included, and leaves *out alone on failure.
// Since lo and hi are ints, a value that passes the range test fits the cast below, also where
// long is wider.
bool ParseCount(const std::string& text, int lo, int hi, int* out) {
  char* end = nullptr;
  // strtol reports overflow through errno but does not reset it on success, so a value left by an
  // earlier call would otherwise look like an overflow here.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // The test for an empty text is needed: strtol then returns 0 and leaves end on the terminator,
  // which would pass as 0 wherever lo is 0. With "12x", end stops at the x and the number is
  // refused; "70000" with hi 65535 fails on the range.
  if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

// Works in a fixed order: read the options, check how they combine, load the menu, put the line
// options into it, build the printer, set up the signals, then listen and serve. A wrong command
// line is mostly found before the menu file is opened; only line options the menu has no choice
// for have to wait for it.
int main(int argc, char** argv) {
  std::string socketPath, menuPath, model, logPath;
  // Tells an empty --model from none at all: with --model= the empty name is used, without the
  // option the menu's name or the fallback is.
  bool haveModel = false;
  // The line settings given on the command line: item and meaning.
  std::vector<std::pair<qvsim::LineItem, int>> lineOptions;
  // Holds what the printer replies, including the faults that spoil the content of a reply, and
  // the line settings. It goes to the SimPrinter, whereas the links and the way bytes travel go to
  // the SimServer.
  qvsim::SimAnswers answers;
  qvsim::SimServerOptions server;
  // A reference into server, so the faults and times stored through d below reach the SimServer
  // along with the rest of its options.
  qvsim::SimDelivery& d = server.delivery;

  // Each round uses up one argument, or two when the value stands in an argument of its own.
  // Options act in the order given: for a setting given twice the last one stands, while faults
  // add up.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // Takes effect when the loop gets here, so an error in an earlier argument is reported
    // instead, and later arguments are not looked at.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      // QV_VERSION has to be a string literal, since it is joined with its neighbours at compile
      // time.
      std::puts("qvprinter-sim " QV_VERSION "\nLicense: Apache-2.0");
      return 0;
    }
    // The options without a value are compared before the argument is split at an equals sign.
    // Therefore --serial=1 does not match here and ends as an unknown option below.
    if (arg == "--menu-separate") {
      answers.menuSeparate = true;
      continue;
    }
    if (arg == "--log-times") {
      server.logTimes = true;
      continue;
    }
    if (arg == "--serial") {
      server.serial = true;
      continue;
    }
    // rfind with position 0 can only match at the very start, which makes this a prefix test. Bare
    // words and single-dash arguments other than -h stop here.
    if (arg.rfind("--", 0) != 0) return UsageError("unexpected argument '" + arg + "'");
    // Only the first equals sign splits, so --menu=a=b.ini gives the option --menu and the value
    // a=b.ini.
    std::size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      // The value has to be copied out before the next line cuts it off the argument.
      value = arg.substr(eq + 1);
      arg.resize(eq);
    } else {
      if (i + 1 >= argc) return UsageError("option " + arg + " needs a value");
      // Moving i on keeps the value from being read as an option in the next round. The next
      // argument is taken whatever it looks like, so after --menu even --help is a file name.
      value = argv[++i];
    }
    // From here on arg is the bare option name and value its text, whichever of the two spellings
    // was used.
    if (arg == "--socket") socketPath = value;
    else if (arg == "--menu") menuPath = value;
    else if (arg == "--model") model = value, haveModel = true;
    else if (arg == "--log") server.logPath = value;
    else if (arg == "--serial-link") server.serialLink = value;
    else if (arg == "--baud") {
      int baud = 0;
      // Two tests: the number has to lie in the range, and SpeedOfBaud has to know a line speed
      // for it. A number such as 9601 is in range and still needs the second test.
      if (!ParseCount(value, 1, 4000000, &baud) || !qvsim::SpeedOfBaud(baud))
        return UsageError("bad baud rate '" + value + "'");
      // The setting is kept twice. answers.line describes the printer's line, and lineOptions
      // remembers what was asked for until the menu is loaded, because --menu may come later on
      // the command line.
      answers.line.baud = baud;
      lineOptions.emplace_back(qvsim::LineItem::Baud, baud);
    } else if (arg == "--parity") {
      auto parity = qvsim::ParseParity(value);
      if (!parity) return UsageError("bad parity '" + value + "' (none, even or odd)");
      answers.line.parity = *parity;
      // The meaning is stored as an int so that one list can hold all four kinds of setting; the
      // error message further down casts it back by its LineItem.
      lineOptions.emplace_back(qvsim::LineItem::Parity, static_cast<int>(*parity));
    } else if (arg == "--bits") {
      if (value != "7" && value != "8") return UsageError("bad data bits '" + value + "' (7 or 8)");
      // The test above leaves only the one-character texts 7 and 8, so subtracting '0' gives the
      // number itself: '8' - '0' is 8.
      answers.line.bits = value[0] - '0';
      lineOptions.emplace_back(qvsim::LineItem::Bits, value[0] - '0');
    } else if (arg == "--flow") {
      auto flow = qvsim::ParseFlow(value);
      if (!flow) return UsageError("bad flow control '" + value + "' (none, soft, hard or dtrdsr)");
      answers.line.flow = *flow;
      lineOptions.emplace_back(qvsim::LineItem::Flow, static_cast<int>(*flow));
    } else if (arg == "--busy-ms") {
      // In milliseconds, up to one hour. 0 is allowed and, as the help text says, stands for the
      // whole run.
      if (!ParseCount(value, 0, 3600000, &d.busyMs)) return UsageError("bad time '" + value + "'");
    }
    else if (arg == "--tcp") {
      // Port 0 is a real choice (take a free port), so it cannot also mean "no TCP". The checks
      // after the loop use a negative tcpPort for that, and the range here keeps the user from
      // giving one.
      if (!ParseCount(value, 0, 65535, &server.tcpPort)) return UsageError("bad port '" + value + "'");
    } else if (arg == "--measure-height") {
      if (!ParseCount(value, 0, 65535, &answers.measuredHeight))
        return UsageError("bad height '" + value + "'");
    } else if (arg == "--late-ms") {
      if (!ParseCount(value, 0, 600000, &d.lateMs)) return UsageError("bad delay '" + value + "'");
    } else if (arg == "--idle-ms") {
      // The lower limit is 1, unlike the other times: 0 is refused and does not switch the limit
      // off.
      if (!ParseCount(value, 1, 3600000, &d.idleMs)) return UsageError("bad time '" + value + "'");
    } else if (arg == "--fault") {
      // Faults in the way bytes travel are kept in d, faults in the content of a reply in answers.
      // Each mode only sets a flag, so several can be combined, a repeated one changes nothing,
      // and none can be taken back. A new mode needs its line here and its entry in the help text.
      if (value == "no-answer") d.noAnswer = true;
      else if (value == "late-answer") d.lateAnswer = true;
      else if (value == "pieces") d.pieces = true;
      else if (value == "stray") d.stray = true;
      else if (value == "drop") d.drop = true;
      else if (value == "short-write") d.shortWrite = true;
      else if (value == "bad-crc") answers.badCrc = true;
      else if (value == "bad-image") answers.badImage = true;
      else if (value == "oversized-image") answers.oversizedImage = true;
      else if (value == "oversized-length") answers.oversizedLength = true;
      else if (value == "empty-menu") answers.emptyMenu = true;
      else if (value == "short-reply") answers.shortReply = true;
      else if (value == "no-read-back") answers.noReadBack = true;
      else if (value == "menu-separate") answers.menuSeparate = true;
      else if (value == "busy") d.busy = true;
      else if (value == "refuse") d.refuse = true;
      else if (value == "close-mid-reply") d.closeMidReply = true;
      else return UsageError("unknown fault mode '" + value + "'");
    } else {
      return UsageError("unknown option " + arg);
    }
  }
  // An empty path counts as not given, so --socket= alone is refused. This test relies on tcpPort
  // starting out negative and staying so unless --tcp is read.
  if (socketPath.empty() && !server.serial && server.tcpPort < 0)
    return UsageError("--socket PATH, --tcp PORT or --serial is required");
  if (menuPath.empty()) return UsageError("--menu FILE is required");
  // These combinations can only be judged after the loop, since the options may come in either
  // order.
  if (!server.serialLink.empty() && !server.serial) return UsageError("--serial-link needs --serial");
  // These three faults act on the TCP port only, so without --tcp they would silently do nothing.
  if ((d.busy || d.refuse || d.closeMidReply) && server.tcpPort < 0)
    return UsageError("the faults busy, refuse and close-mid-reply need --tcp");
  // May be empty here when only TCP or the serial line was asked for.
  server.socketPath = socketPath;

  qvsim::SimMenu menu;
  std::string error;
  // A menu that cannot be loaded ends with status 1, apart from the 2 of a wrong command line, so
  // a script can tell the two apart.
  if (!menu.Load(menuPath, &error)) {
    std::fprintf(stderr, "qvprinter-sim: %s\n", error.c_str());
    return 1;
  }
  // Goes through the settings in command-line order. A setting given twice is in the list twice,
  // and each entry has to be one the menu accepts, also the one a later entry replaces.
  for (const auto& [item, meaning] : lineOptions) {
    if (!menu.SetLineStart(item, meaning)) {
      // Indexed by the value of LineItem, so the texts have to stand in the order of its
      // enumerators, and a new enumerator needs a text here.
      static const char* const kItem[] = {"baud rate", "parity", "data bits", "protocol"};
      // Turns the stored int back into the word the user typed for parity and flow control. Baud
      // rate and data bits are numbers already, so 7 simply becomes "7".
      const std::string wanted = item == qvsim::LineItem::Parity ? qvsim::ParityName(static_cast<qvsim::Parity>(meaning))
                                 : item == qvsim::LineItem::Flow ? qvsim::FlowName(static_cast<qvsim::Flow>(meaning))
                                                                 : std::to_string(meaning);
      // Counts as a wrong command line, with status 2, because the menu itself did load and the
      // option is what does not fit it.
      return UsageError("the menu's " + std::string(kItem[static_cast<int>(item)]) + " item has no choice " +
                        wanted + " (it has: " + menu.LineChoicesText(item) + ")");
    }
  }
  // The model reply carries the name in the ANSI code page, as the program
  // reads it; names here are UTF-8.
  answers.model =
      qv::Utf8ToAnsi(haveModel ? model : (!menu.printerName.empty() ? menu.printerName : "QA-210"));
  // The menu is moved away here, so anything needed from it, such as printerName above, has to be
  // read before. The printer lives outside the block below, so it is still there while the server
  // is being destroyed.
  qvsim::SimPrinter printer(std::move(menu), answers);

  // SIGTERM and SIGINT only get through while the server waits, so a stop
  // never falls between its check and the wait.
  std::signal(SIGPIPE, SIG_IGN);
  // The empty braces zero the struct, so sa_flags has no SA_RESTART: a signal interrupts a
  // blocking wait instead of having it resumed.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigset_t stopSignals, waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocks both signals and stores the previous mask in waitMask. A signal that comes while the
  // server is listening or working stays pending until a wait uses waitMask.
  sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  // The previous mask may already have had these signals blocked, inherited from the parent
  // process. Without taking them out, the wait would not let them through and the simulator could
  // not be stopped by them.
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGINT);

  {
    // The block ends the server's life before main returns, and the early return after a failed
    // Listen destroys it as well.
    qvsim::SimServer sim(printer, server);
    // Has to succeed before anything is printed, because whoever started the simulator takes
    // "ready" as the sign that it can connect.
    if (!sim.Listen(&error)) {
      std::fprintf(stderr, "qvprinter-sim: %s\n", error.c_str());
      return 1;
    }
    // Comes before "ready", so a reader that stops at that line has already seen the path. The
    // path is printed only when there is a serial line.
    if (!sim.SerialPath().empty()) std::printf("%s\n", sim.SerialPath().c_str());
    std::fputs("ready\n", stdout);
    // Into a pipe, standard output is fully buffered. Without the flush a test waiting for "ready"
    // would see nothing until the simulator ends.
    std::fflush(stdout);
    // Gets the flag to look at and the mask to wait with. The two belong together: the flag can
    // change only while waitMask lets the signals in.
    sim.Run(&g_Stop, &waitMask);
  }
  return 0;
}
