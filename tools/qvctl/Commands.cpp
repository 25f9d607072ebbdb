#include "Commands.h"

#include "DriverSettings.h"
#include "FileUtil.h"
#include "GlobalStrings.h"
#include "Help.h"
#include "ItemNames.h"
#include "Json.h"
#include "Locale.h"
#include "PortDiscovery.h"
#include "PortNames.h"
#include "ProfileFile.h"
#include "QvctlSession.h"
#include "SettingsProfile.h"
#include "Spooler.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <iterator>
#include <map>
#include <set>

#ifndef QV_VERSION
#define QV_VERSION "0"
#endif

namespace qv::ctl {
namespace {

// --- the command line -----------------------------------------------------------------

struct TArgs {
  std::string Command;
  std::vector<std::string> Positional;
  bool Json = false;
  bool Help = false;
  bool DryRun = false;
  bool Force = false;
  bool All = false;
  std::optional<std::string> Page;
  std::optional<std::string> Output;
  std::optional<std::string> Port;
};

struct TCommandInfo {
  const char* Name;
  std::string_view Help;
  std::set<std::string> Options;  // besides --json and --help
};

const std::vector<TCommandInfo>& Commands() {
  static const std::vector<TCommandInfo> commands{
      {"list", kListHelp, {"--all"}},
      {"show", kShowHelp, {"--page"}},
      {"get", kGetHelp, {}},
      {"set", kSetHelp, {"--dry-run", "--port"}},
      {"backup", kBackupHelp, {"--output"}},
      {"restore", kRestoreHelp, {"--dry-run", "--force"}},
      {"diff", kDiffHelp, {"--force"}},
  };
  return commands;
}

const TCommandInfo* FindCommand(const std::string& name) {
  for (const TCommandInfo& c : Commands())
    if (name == c.Name) return &c;
  return nullptr;
}

class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TArgs ParseArgs(const std::vector<std::string>& args) {
  TArgs a;
  bool optionsEnded = false;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (a.Command.empty()) a.Command = arg;
      else a.Positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg.erase(eq);
    }
    if (arg == "-o") arg = "--output";
    if (arg == "-h") arg = "--help";
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw EUsage("option " + arg + " needs a value");
      return args[++i];
    };
    if (arg != "--json" && arg != "--help") {
      const TCommandInfo* command = FindCommand(a.Command);
      if (!command || !command->Options.count(arg)) {
        if (arg == "--version" && a.Command.empty()) {
          a.Command = "--version";
          continue;
        }
        throw EUsage("unknown option " + arg + (a.Command.empty() ? "" : " for '" + a.Command + "'"));
      }
    }
    if (std::find(seen.begin(), seen.end(), arg) != seen.end()) throw EUsage("option " + arg + " given twice");
    seen.push_back(arg);
    if (arg == "--json") a.Json = true;
    else if (arg == "--help") a.Help = true;
    else if (arg == "--dry-run") a.DryRun = true;
    else if (arg == "--force") a.Force = true;
    else if (arg == "--all") a.All = true;
    else if (arg == "--page") a.Page = value();
    else if (arg == "--output") a.Output = value();
    else if (arg == "--port") a.Port = value();
    if (inlineValue && (arg == "--json" || arg == "--help" || arg == "--dry-run" || arg == "--force" || arg == "--all"))
      throw EUsage("option " + arg + " takes no value");
  }
  return a;
}

// --- output ------------------------------------------------------------------------------

// Every message of the run, for the JSON document of a command that ends
// before it printed its own.
std::vector<std::string> g_Messages;
bool g_bJsonPrinted = false;

void Message(const std::string& text) {
  g_Messages.push_back(text);
  std::cerr << "qvctl: " << text << std::endl;
}

void PrintJson(const TJson& doc) {
  std::cout << doc.Dump();
  g_bJsonPrinted = true;
}
void PrinterMessage(const std::string& printer, const std::string& text) { Message(printer + ": " + text); }

std::string SpacedHex(const TBytes& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += HexByte(b);
  }
  return out;
}

std::string RefName(const TSchemeOptions2& model, const TItemRef& ref) {
  TSettingItem item;
  model.GetItem(ref.Page, ref.Index, item);
  return std::to_string(ref.Page) + ":" + ItemKey(item);
}

TSettingItem ItemOf(const TSchemeOptions2& model, const TItemRef& ref) {
  TSettingItem item;
  model.GetItem(ref.Page, ref.Index, item);
  return item;
}

// "title [code]", "(not reported)" for no value.
std::string ValueText(const TSchemeOptions2& model, const TItemRef& ref, std::int32_t value) {
  if (value == kNoValue) return "(not reported)";
  const std::string title = ValueTitle(model, ref, value);
  return (title.empty() ? std::string("?") : title) + " [" + std::to_string(value) + "]";
}

TJson JsonValue(std::int32_t value) { return value == kNoValue ? TJson() : TJson(static_cast<std::int64_t>(value)); }
TJson JsonValueTitle(const TSchemeOptions2& model, const TItemRef& ref, std::int32_t value) {
  return value == kNoValue ? TJson() : TJson(ValueTitle(model, ref, value));
}

TJson ItemJson(const TSchemeOptions2& model, const TItemRef& ref) {
  const TSettingItem item = ItemOf(model, ref);
  TJson j = TJson::Object();
  j.Set("page", static_cast<int>(ref.Page));
  j.Set("index", ref.Index);
  j.Set("key", ItemKey(item));
  j.Set("name", item.Name);
  j.Set("title", item.Title);
  return j;
}

std::string IsoTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

// Arguments come from the terminal in UTF-8; text of another encoding is
// taken in the session's code page.
std::string ArgumentText(const std::string& arg) { return SanitizeUtf8(arg) == arg ? arg : AnsiToUtf8(arg); }

// --- reading -------------------------------------------------------------------------------

// Reads the pages (each once); false with the message given when one fails.
bool ReadPages(TPrinterSession& session, const std::vector<std::uint8_t>& pages) {
  std::vector<std::uint8_t> done;
  for (std::uint8_t page : pages) {
    if (std::find(done.begin(), done.end(), page) != done.end()) continue;
    if (!session.ReadPage(page)) {
      PrinterMessage(session.Name(), OneLineText(g_GlobalString.PrinterStatusError));
      return false;
    }
    done.push_back(page);
  }
  return true;
}

// Opens a session for reading: a USB printer. The message is given.
bool OpenForReading(TPrinterSession& session, const std::string& printer, std::string* error) {
  if (auto why = session.Open(printer)) {
    *error = *why;
    PrinterMessage(printer, *why);
    return false;
  }
  if (!session.CanRead()) {
    *error = session.WhyNoRead();
    PrinterMessage(printer, *error);
    return false;
  }
  return true;
}

// --- writing -------------------------------------------------------------------------------

struct TOutcome {
  TChange Change;
  std::int32_t From = kNoValue;
  std::int32_t ReadBack = kNoValue;
  std::string Status;  // see the README: skipped, would-send, confirmed, mismatch, ...
};

struct TApplyResult {
  int Exit = kExitOk;
  std::string Error;
  std::vector<TOutcome> Outcomes;
  TJson Commands = TJson::Array();
};

// Writes the changes that the printer does not already hold, confirms them
// where the route can read, and reports per item. Nothing is sent when the
// printer cannot be read first (on a route that can read) or on a dry run.
TApplyResult ApplyChanges(TPrinterSession& session, const std::vector<TChange>& changes, bool dryRun) {
  TApplyResult r;
  TSchemeOptions2& model = session.Model();
  for (const TChange& c : changes) r.Outcomes.push_back({c, kNoValue, kNoValue, ""});

  std::vector<std::uint8_t> pages;
  for (const TChange& c : changes) pages.push_back(c.Ref.Page);
  if (session.CanRead()) {
    if (!ReadPages(session, pages)) {
      r.Exit = kExitError;
      r.Error = OneLineText(g_GlobalString.PrinterStatusError);
      for (TOutcome& o : r.Outcomes) o.Status = "not-sent";
      return r;
    }
  }
  std::vector<TChange> pending;
  std::vector<std::size_t> pendingIndex;
  for (std::size_t i = 0; i < r.Outcomes.size(); ++i) {
    TOutcome& o = r.Outcomes[i];
    if (session.CanRead()) {
      o.From = session.Current(o.Change.Ref);
      const TSettingItem item = ItemOf(model, o.Change.Ref);
      if (o.From != kNoValue && ValueBytes(item, o.From) == ValueBytes(item, o.Change.Value)) {
        o.Status = "skipped";
        continue;
      }
    }
    pending.push_back(o.Change);
    pendingIndex.push_back(i);
  }

  const std::vector<TCommand> commands = ComposeCommands(model, pending);
  bool failed = false;
  std::vector<std::size_t> sent;
  for (const TCommand& command : commands) {
    const TBytes bytes = HexStrToBytes(command.Hex);
    TJson j = TJson::Object();
    j.Set("bytes", SpacedHex(bytes));
    TJson items = TJson::Array();
    for (std::size_t k : command.Changes) items.Push(RefName(model, pending[k].Ref));
    j.Set("items", std::move(items));
    bool ok = false;
    std::string status;
    if (dryRun) {
      status = "would-send";
    } else if (failed) {
      status = "not-sent";
    } else if ((ok = session.Send(bytes))) {
      status = "sent";
    } else {
      status = "failed";
      failed = true;
      r.Exit = kExitError;
      r.Error = OneLineText(session.Route() == TRoute::Raw ? g_GlobalString.SetPrinterFailRetry
                                                           : g_GlobalString.SetPrinterFail);
      PrinterMessage(session.Name(), r.Error);
    }
    j.Set("sent", ok);
    r.Commands.Push(std::move(j));
    for (std::size_t k : command.Changes) {
      r.Outcomes[pendingIndex[k]].Status = status;
      if (ok) sent.push_back(pendingIndex[k]);
    }
  }
  if (dryRun || sent.empty()) return r;

  if (!session.CanRead()) {
    for (std::size_t i : sent) r.Outcomes[i].Status = "unconfirmed";
    if (r.Exit == kExitOk) r.Exit = kExitDiffers;
    PrinterMessage(session.Name(), "sent as " + session.RouteText() +
                                       ": the printer cannot be read back there, so the values are not confirmed");
    return r;
  }
  session.PauseBeforeRead();
  std::vector<std::uint8_t> sentPages;
  for (std::size_t i : sent)
    if (std::find(sentPages.begin(), sentPages.end(), r.Outcomes[i].Change.Ref.Page) == sentPages.end())
      sentPages.push_back(r.Outcomes[i].Change.Ref.Page);
  bool readBack = true;
  for (std::uint8_t page : sentPages) readBack = readBack && session.ReadPage(page);
  if (!readBack) {
    for (std::size_t i : sent) r.Outcomes[i].Status = "not-read-back";
    PrinterMessage(session.Name(), OneLineText(g_GlobalString.SetPrinterTimeout));
    if (r.Exit == kExitOk) r.Exit = kExitDiffers;
    return r;
  }
  bool mismatch = false;
  for (std::size_t i : sent) {
    TOutcome& o = r.Outcomes[i];
    o.ReadBack = session.Current(o.Change.Ref);
    const TSettingItem item = ItemOf(model, o.Change.Ref);
    const bool same = o.ReadBack != kNoValue && ValueBytes(item, o.ReadBack) == ValueBytes(item, o.Change.Value);
    o.Status = same ? "confirmed" : "mismatch";
    mismatch = mismatch || !same;
  }
  if (mismatch) {
    PrinterMessage(session.Name(), OneLineText(g_GlobalString.SetPrinterFail));
    if (r.Exit == kExitOk) r.Exit = kExitDiffers;
  }
  return r;
}

void PrintOutcomes(const TPrinterSession& session, const TApplyResult& r, bool listSkipped) {
  const TSchemeOptions2& model = session.Model();
  std::vector<std::string> skipped;
  for (const TOutcome& o : r.Outcomes) {
    const TItemRef& ref = o.Change.Ref;
    const std::string head = "  " + RefName(model, ref) + "  " + ItemOf(model, ref).Title;
    const std::string to = ValueText(model, ref, o.Change.Value);
    if (o.Status == "skipped") {
      if (listSkipped) std::cout << head << ": already " << to << ", skipped\n";
      else skipped.push_back(RefName(model, ref));
      continue;
    }
    std::string line = head + ": ";
    if (o.From != kNoValue) line += ValueText(model, ref, o.From) + " -> ";
    else line += "-> ";
    line += to + ": ";
    if (o.Status == "confirmed") line += "confirmed";
    else if (o.Status == "would-send") line += "would be sent (dry run)";
    else if (o.Status == "unconfirmed") line += "sent, not confirmed (" + session.RouteText() + ")";
    else if (o.Status == "not-read-back") line += "sent, NOT confirmed: the printer could not be read back";
    else if (o.Status == "mismatch") line += "NOT confirmed: the printer reports " + ValueText(model, ref, o.ReadBack);
    else if (o.Status == "failed") line += "the write FAILED";
    else line += "not sent";
    std::cout << line << "\n";
  }
  if (!skipped.empty()) {
    std::cout << "  already held, skipped (" << skipped.size() << "):";
    for (const std::string& s : skipped) std::cout << " " << s;
    std::cout << "\n";
  }
}

void PrintDryRunBytes(const TPrinterSession& session, const std::vector<TCommand>& commands) {
  for (const TCommand& c : commands)
    std::cout << "  would send (" << session.RouteText() << "): " << SpacedHex(HexStrToBytes(c.Hex)) << "\n";
}

TJson OutcomesJson(const TSchemeOptions2& model, const TApplyResult& r) {
  TJson items = TJson::Array();
  for (const TOutcome& o : r.Outcomes) {
    TJson j = ItemJson(model, o.Change.Ref);
    j.Set("from", JsonValue(o.From));
    j.Set("from_title", JsonValueTitle(model, o.Change.Ref, o.From));
    j.Set("to", JsonValue(o.Change.Value));
    j.Set("to_title", JsonValueTitle(model, o.Change.Ref, o.Change.Value));
    j.Set("read_back", JsonValue(o.ReadBack));
    j.Set("status", o.Status);
    items.Push(std::move(j));
  }
  return items;
}

std::string ResultWord(int exit) {
  switch (exit) {
    case kExitOk: return "ok";
    case kExitDiffers: return "unconfirmed";
    default: return "error";
  }
}

// --- profiles against printers ---------------------------------------------------------

struct TProfileFit {
  std::vector<TChange> Wanted;
  std::vector<std::string> Missing;  // "PAGE:KEY" the menu lacks
  std::vector<std::string> Refused;  // "PAGE:KEY = VALUE" the rule does not list
};

TProfileFit FitProfile(const TSchemeOptions2& model, const TSettingsProfile& profile) {
  TProfileFit fit;
  for (const TProfilePage& page : profile.Pages) {
    for (const TProfileEntry& e : page.Entries) {
      const std::string name = std::to_string(page.Page) + ":" + e.Key;
      const auto index = FindItemByKey(model, page.Page, e.Key);
      if (!index) {
        fit.Missing.push_back(name);
        continue;
      }
      const TItemRef ref{page.Page, *index};
      if (!ValueAllowed(ItemOf(model, ref), e.Value)) {
        fit.Refused.push_back(name + " = " + std::to_string(e.Value));
        continue;
      }
      fit.Wanted.push_back({ref, e.Value});
    }
  }
  return fit;
}

std::optional<TSettingsProfile> LoadProfile(const std::string& path) {
  std::optional<std::string> bytes;
  if (path == "-") {
    bytes.emplace(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    bytes = ReadWholeFile(path);
  }
  if (!bytes) {
    Message("cannot read the profile " + path);
    return std::nullopt;
  }
  TProfileParse parse = ParseSettingsProfile(*bytes);
  if (!parse.Profile) {
    Message("the profile " + path + " cannot be used: " + parse.Error);
    return std::nullopt;
  }
  return std::move(parse.Profile);
}

// Nullopt when the profile may be used with the printer; otherwise why not.
std::optional<std::string> ModelRefusal(const TPrinterSession& session, const TSettingsProfile& profile, bool force) {
  if (EqualsNoCase(TrimBlanks(session.ModelName()), TrimBlanks(profile.Model))) return std::nullopt;
  const std::string text =
      "the profile is of model " + profile.Model + ", the printer is a " + session.ModelName();
  if (force) {
    PrinterMessage(session.Name(), text + " (used anyway: --force)");
    return std::nullopt;
  }
  return text + "; --force uses it anyway";
}

void NameMisfits(const std::string& printer, const TProfileFit& fit) {
  if (!fit.Missing.empty()) {
    std::string text = "the printer's menu lacks these items of the profile:";
    for (const auto& m : fit.Missing) text += " " + m;
    PrinterMessage(printer, text);
  }
  if (!fit.Refused.empty()) {
    std::string text = "the printer's menu does not list these values of the profile:";
    for (const auto& m : fit.Refused) text += " " + m;
    PrinterMessage(printer, text);
  }
}

TJson StringsJson(const std::vector<std::string>& list) {
  TJson a = TJson::Array();
  for (const auto& s : list) a.Push(s);
  return a;
}

// --- the commands ----------------------------------------------------------------------

int CmdList(const TArgs& a) {
  if (!a.Positional.empty()) throw EUsage("list takes no arguments");
  const auto names = GetSpooler().PrinterNames();
  if (!names) {
    Message("the CUPS server does not answer");
    return kExitError;
  }
  TJson printers = TJson::Array();
  for (const std::string& queue : *names) {
    std::string menuFile;
    const bool known = GetDriverSettingsFile(queue, menuFile);
    const bool hasMenu = known && FileExists(menuFile);
    if (!hasMenu && !a.All) continue;
    std::string model;
    if (hasMenu) {
      TSchemeOptions2 menu;
      menu.LoadFromFile(menuFile);
      model = menu.GlobalInfos().PrinterName;
    }
    std::string port;
    bool online = false;
    GetPrinterPort(queue, port, online);
    const bool usb = port.find("USB") != std::string::npos && GetUSBPrinterIndex(port) >= 0;
    if (a.Json) {
      TJson j = TJson::Object();
      j.Set("queue", queue);
      j.Set("model", model);
      j.Set("port", port);
      j.Set("online", online);
      j.Set("usb", usb);
      j.Set("menu", hasMenu);
      printers.Push(std::move(j));
    } else {
      std::cout << queue << "\t" << (model.empty() ? "-" : model) << "\t" << (port.empty() ? "-" : port) << "\t"
                << (online ? "online" : "offline") << "\t" << (usb ? "usb" : "no-usb")
                << (hasMenu ? "" : "\tno-menu") << "\n";
    }
  }
  if (a.Json) {
    TJson doc = TJson::Object();
    doc.Set("printers", std::move(printers));
    PrintJson(doc);
  }
  return kExitOk;
}

std::vector<std::uint8_t> PagesOption(const TArgs& a, const TSchemeOptions2& model) {
  if (!a.Page || EqualsNoCase(*a.Page, "all")) return PagesOf(model);
  const auto page = ParseProfileInteger(*a.Page);
  const auto& known = KnownPages();
  if (!page || std::find(known.begin(), known.end(), *page) == known.end())
    throw EUsage("--page takes 100, 0, 99, 128, 129, 191 or all, not \"" + *a.Page + "\"");
  if (model.GetItemLength(static_cast<std::uint8_t>(*page)) == 0)
    throw EUsage("the printer's menu has no page " + *a.Page);
  return {static_cast<std::uint8_t>(*page)};
}

TJson PrinterHeadJson(const TPrinterSession& session) {
  TJson doc = TJson::Object();
  doc.Set("printer", session.Name());
  doc.Set("model", session.ModelName());
  doc.Set("menu_hash", session.MenuHash());
  doc.Set("port", session.Port());
  doc.Set("route", session.RouteKey());
  return doc;
}

void PrintItemLines(const TPrinterSession& session, const std::vector<TItemRef>& refs, TJson* items,
                    bool withPageHeads) {
  const TSchemeOptions2& model = session.Model();
  int lastPage = -1;
  for (const TItemRef& ref : refs) {
    const TSettingItem item = ItemOf(model, ref);
    if (items) {
      TJson j = ItemJson(model, ref);
      j.Set("value", JsonValue(item.ValueCurrent));
      j.Set("value_title", JsonValueTitle(model, ref, item.ValueCurrent));
      items->Push(std::move(j));
      continue;
    }
    if (withPageHeads && ref.Page != lastPage) {
      std::cout << "[" << static_cast<int>(ref.Page) << "] " << PageTitle(model, ref.Page) << "\n";
      lastPage = ref.Page;
    }
    std::cout << "  " << std::to_string(ref.Page) << ":" << ItemKey(item) << "  #" << ref.Index << "  "
              << item.Title << " = " << ValueText(model, ref, item.ValueCurrent) << "\n";
  }
}

int CmdShow(const TArgs& a) {
  if (a.Positional.size() != 1) throw EUsage("show takes one PRINTER");
  TPrinterSession session;
  std::string error;
  if (!OpenForReading(session, a.Positional[0], &error)) return kExitError;
  const std::vector<std::uint8_t> pages = PagesOption(a, session.Model());
  if (!ReadPages(session, pages)) return kExitError;
  std::vector<TItemRef> refs;
  for (std::uint8_t p : pages)
    for (std::int32_t k = 0; k < session.Model().GetItemLength(p); ++k) refs.push_back({p, k});
  if (a.Json) {
    TJson doc = PrinterHeadJson(session);
    TJson items = TJson::Array();
    PrintItemLines(session, refs, &items, true);
    doc.Set("items", std::move(items));
    PrintJson(doc);
  } else {
    std::cout << session.Name() << " (" << session.ModelName() << ", " << session.Port() << ")\n";
    PrintItemLines(session, refs, nullptr, true);
  }
  return kExitOk;
}

int CmdGet(const TArgs& a) {
  if (a.Positional.size() < 2) throw EUsage("get takes a PRINTER and at least one ITEM");
  TPrinterSession session;
  std::string error;
  if (!OpenForReading(session, a.Positional[0], &error)) return kExitError;
  std::vector<TItemRef> refs;
  for (std::size_t i = 1; i < a.Positional.size(); ++i) {
    const auto ref = FindItem(session.Model(), ArgumentText(a.Positional[i]), &error);
    if (!ref) {
      PrinterMessage(session.Name(), error);
      return kExitUsage;
    }
    refs.push_back(*ref);
  }
  std::vector<std::uint8_t> pages;
  for (const TItemRef& r : refs) pages.push_back(r.Page);
  if (!ReadPages(session, pages)) return kExitError;
  if (a.Json) {
    TJson doc = PrinterHeadJson(session);
    TJson items = TJson::Array();
    PrintItemLines(session, refs, &items, false);
    doc.Set("items", std::move(items));
    PrintJson(doc);
  } else {
    PrintItemLines(session, refs, nullptr, false);
  }
  return kExitOk;
}

int CmdSet(const TArgs& a) {
  if (a.Positional.size() < 2) throw EUsage("set takes a PRINTER and at least one ITEM=VALUE");
  for (std::size_t i = 1; i < a.Positional.size(); ++i)
    if (a.Positional[i].find('=') == std::string::npos)
      throw EUsage("\"" + a.Positional[i] + "\" is not ITEM=VALUE");
  if (a.Port && a.Port->empty()) throw EUsage("--port needs a port name");
  TPrinterSession session;
  if (auto why = session.Open(a.Positional[0], a.Port.value_or(""))) {
    PrinterMessage(a.Positional[0], *why);
    return kExitError;
  }
  const TSchemeOptions2& model = session.Model();
  std::vector<TChange> changes;
  for (std::size_t i = 1; i < a.Positional.size(); ++i) {
    const std::string arg = ArgumentText(a.Positional[i]);
    const std::size_t eq = arg.find('=');
    std::string error;
    const auto ref = FindItem(model, arg.substr(0, eq), &error);
    if (!ref) {
      PrinterMessage(session.Name(), error + "\nnothing was sent");
      return kExitUsage;
    }
    for (const TChange& c : changes)
      if (c.Ref == *ref) {
        PrinterMessage(session.Name(), RefName(model, *ref) + " is named twice; nothing was sent");
        return kExitUsage;
      }
    const auto value = FindValue(ItemOf(model, *ref), arg.substr(eq + 1), &error);
    if (!value) {
      PrinterMessage(session.Name(), error + "\nnothing was sent");
      return kExitUsage;
    }
    changes.push_back({*ref, *value});
  }
  if (!session.CanRead())
    PrinterMessage(session.Name(), "the printer is reached by " + session.RouteText() +
                                       ": its values cannot be read, so every value named is " +
                                       (a.DryRun ? "shown as it would be sent" : "sent without comparing"));
  TApplyResult r = ApplyChanges(session, changes, a.DryRun);
  if (a.Json) {
    TJson doc = PrinterHeadJson(session);
    doc.Set("dry_run", a.DryRun);
    doc.Set("items", OutcomesJson(model, r));
    doc.Set("commands", std::move(r.Commands));
    doc.Set("result", ResultWord(r.Exit));
    if (!r.Error.empty()) doc.Set("error", r.Error);
    PrintJson(doc);
  } else {
    std::cout << session.Name() << " (" << session.RouteText() << ")\n";
    PrintOutcomes(session, r, true);
    if (a.DryRun) {
      std::vector<TChange> pending;
      for (const TOutcome& o : r.Outcomes)
        if (o.Status == "would-send") pending.push_back(o.Change);
      PrintDryRunBytes(session, ComposeCommands(model, pending));
    }
  }
  return r.Exit;
}

int CmdBackup(const TArgs& a) {
  if (a.Positional.size() != 1) throw EUsage("backup takes one PRINTER");
  if (!a.Output || a.Output->empty()) throw EUsage("backup needs -o FILE");
  TPrinterSession session;
  std::string error;
  if (!OpenForReading(session, a.Positional[0], &error)) return kExitError;
  const TSchemeOptions2& model = session.Model();
  const std::vector<std::uint8_t> pages = PagesOf(model);
  if (!ReadPages(session, pages)) {
    PrinterMessage(session.Name(), "no profile was written");
    return kExitError;
  }
  TSettingsProfile profile;
  profile.Model = session.ModelName();
  profile.MenuHash = session.MenuHash();
  profile.Printer = session.Name();
  profile.Host = HostName();
  profile.Time = IsoTimeNow();
  std::vector<std::string> notReported;
  for (std::uint8_t p : pages) {
    TProfilePage page;
    page.Page = p;
    page.Comment = PageTitle(model, p);
    for (std::int32_t k = 0; k < model.GetItemLength(p); ++k) {
      const TItemRef ref{p, k};
      const TSettingItem item = ItemOf(model, ref);
      if (item.ValueCurrent == kNoValue) {
        notReported.push_back(RefName(model, ref));
        continue;
      }
      if (std::any_of(page.Entries.begin(), page.Entries.end(),
                      [&](const TProfileEntry& e) { return EqualsNoCase(e.Key, ItemKey(item)); })) {
        // A menu that gives two items of a page one code: the printer
        // reports one value for both, which the first entry holds.
        PrinterMessage(session.Name(), RefName(model, ref) + " shares its key with an item before it; saved once");
        continue;
      }
      TProfileEntry e;
      e.Key = ItemKey(item);
      e.Value = item.ValueCurrent;
      e.Hex = item.nParameterByte == 3;
      e.Comment = item.Title + ": " + ValueTitle(model, ref, item.ValueCurrent);
      page.Entries.push_back(std::move(e));
    }
    profile.Pages.push_back(std::move(page));
  }
  if (!notReported.empty()) {
    std::string text = "the printer did not report these items; they are not in the profile:";
    for (const auto& s : notReported) text += " " + s;
    PrinterMessage(session.Name(), text);
  }
  const std::string text = FormatSettingsProfile(profile);
  if (*a.Output == "-") {
    std::cout << text;
    return kExitOk;
  }
  if (!WriteFileAtomically(*a.Output, text)) {
    Message("the profile " + *a.Output + " cannot be written (the old file, if any, is unchanged)");
    return kExitError;
  }
  if (a.Json) {
    TJson doc = PrinterHeadJson(session);
    doc.Set("file", *a.Output);
    doc.Set("items", profile.EntryCount());
    doc.Set("not_reported", StringsJson(notReported));
    PrintJson(doc);
  } else {
    std::cout << session.Name() << ": " << profile.EntryCount() << " values saved to " << *a.Output << "\n";
  }
  return kExitOk;
}

struct TSummary {
  int Printers = 0, Good = 0, Differ = 0, Failed = 0;
  TJson Json() const {
    TJson j = TJson::Object();
    j.Set("printers", Printers);
    j.Set("ok", Good);
    j.Set("differ", Differ);
    j.Set("failed", Failed);
    return j;
  }
  void Count(int exit) {
    ++Printers;
    if (exit == kExitOk) ++Good;
    else if (exit == kExitDiffers) ++Differ;
    else ++Failed;
  }
  int Exit() const { return Failed ? kExitError : Differ ? kExitDiffers : kExitOk; }
};

int CmdRestoreOrDiff(const TArgs& a, bool restore) {
  if (a.Positional.size() < 2) throw EUsage(a.Command + " takes at least one PRINTER and the profile FILE");
  const std::string file = a.Positional.back();
  const auto profile = LoadProfile(file);
  if (!profile) return kExitError;

  TSummary summary;
  TJson printers = TJson::Array();
  for (std::size_t i = 0; i + 1 < a.Positional.size(); ++i) {
    const std::string& name = a.Positional[i];
    TJson pj = TJson::Object();
    pj.Set("printer", name);
    int exit = kExitOk;
    std::string error;
    try {
      TPrinterSession session;
      if (!OpenForReading(session, name, &error)) {
        exit = kExitError;
      } else if (auto refusal = ModelRefusal(session, *profile, a.Force)) {
        error = *refusal;
        PrinterMessage(name, error);
        exit = kExitError;
      } else {
        const TSchemeOptions2& model = session.Model();
        pj.Set("model", session.ModelName());
        pj.Set("menu_hash", session.MenuHash());
        pj.Set("menu_matches", profile->MenuHash.empty() || profile->MenuHash == session.MenuHash());
        const TProfileFit fit = FitProfile(model, *profile);
        NameMisfits(name, fit);
        pj.Set("missing", StringsJson(fit.Missing));
        pj.Set("refused", StringsJson(fit.Refused));
        const bool misfit = !fit.Missing.empty() || !fit.Refused.empty();
        if (restore) {
          TApplyResult r = ApplyChanges(session, fit.Wanted, a.DryRun);
          exit = r.Exit;
          if (exit == kExitOk && misfit) exit = kExitDiffers;
          error = r.Error;
          pj.Set("items", OutcomesJson(model, r));
          pj.Set("commands", std::move(r.Commands));
          if (!a.Json) {
            std::cout << name << " (" << session.RouteText() << ")\n";
            PrintOutcomes(session, r, false);
            if (a.DryRun) {
              std::vector<TChange> pending;
              for (const TOutcome& o : r.Outcomes)
                if (o.Status == "would-send") pending.push_back(o.Change);
              PrintDryRunBytes(session, ComposeCommands(model, pending));
            }
          }
        } else {
          std::vector<std::uint8_t> pages;
          for (const TChange& c : fit.Wanted) pages.push_back(c.Ref.Page);
          if (!ReadPages(session, pages)) {
            exit = kExitError;
            error = OneLineText(g_GlobalString.PrinterStatusError);
          } else {
            TJson diffs = TJson::Array();
            std::size_t count = 0;
            for (const TChange& c : fit.Wanted) {
              const std::int32_t now = session.Current(c.Ref);
              const TSettingItem item = ItemOf(model, c.Ref);
              if (now != kNoValue && ValueBytes(item, now) == ValueBytes(item, c.Value)) continue;
              ++count;
              TJson d = ItemJson(model, c.Ref);
              d.Set("printer", JsonValue(now));
              d.Set("printer_title", JsonValueTitle(model, c.Ref, now));
              d.Set("profile", JsonValue(c.Value));
              d.Set("profile_title", JsonValueTitle(model, c.Ref, c.Value));
              diffs.Push(std::move(d));
              if (!a.Json)
                std::cout << name << ": " << RefName(model, c.Ref) << "  " << item.Title << ": printer "
                          << ValueText(model, c.Ref, now) << ", profile " << ValueText(model, c.Ref, c.Value) << "\n";
            }
            if (!a.Json) {
              for (const auto& m : fit.Missing) std::cout << name << ": " << m << "  not in the printer's menu\n";
              for (const auto& m : fit.Refused) std::cout << name << ": " << m << "  not a value of the printer's menu\n";
            }
            pj.Set("differences", std::move(diffs));
            exit = count > 0 || misfit ? kExitDiffers : kExitOk;
          }
        }
      }
    } catch (const std::exception& e) {
      error = OneLineText(e.what());
      PrinterMessage(name, error);
      exit = kExitError;
    }
    summary.Count(exit);
    const std::string result = exit == kExitError ? "error"
                               : restore          ? (exit == kExitOk ? "ok" : "unconfirmed")
                               : (exit == kExitOk ? "match" : "differs");
    pj.Set("result", result);
    if (!error.empty()) pj.Set("error", error);
    if (!a.Json) {
      std::cout << name << ": " << result;
      if (!error.empty()) std::cout << ": " << error;
      std::cout << "\n";
    }
    printers.Push(std::move(pj));
  }
  if (a.Json) {
    TJson doc = TJson::Object();
    doc.Set("profile", file);
    doc.Set("model", profile->Model);
    doc.Set("dry_run", restore && a.DryRun);
    doc.Set("printers", std::move(printers));
    doc.Set("summary", summary.Json());
    PrintJson(doc);
  } else {
    std::cout << "summary: " << summary.Printers << " printer(s), " << summary.Good
              << (restore ? " restored, " : " match, ") << summary.Differ
              << (restore ? " not confirmed, " : " differ, ") << summary.Failed << " failed\n";
  }
  return summary.Exit();
}

int RunCommand(const TArgs& a) {
  try {
    if (a.Command == "list") return CmdList(a);
    if (a.Command == "show") return CmdShow(a);
    if (a.Command == "get") return CmdGet(a);
    if (a.Command == "set") return CmdSet(a);
    if (a.Command == "backup") return CmdBackup(a);
    if (a.Command == "restore") return CmdRestoreOrDiff(a, true);
    if (a.Command == "diff") return CmdRestoreOrDiff(a, false);
  } catch (const EUsage& e) {
    Message(e.what());
    std::cerr << "Try 'qvctl " << a.Command << " --help'." << std::endl;
    return kExitUsage;
  } catch (const std::exception& e) {
    Message(OneLineText(e.what()));
    return kExitError;
  }
  return kExitUsage;
}

}  // namespace

int RunQvctl(const std::vector<std::string>& args) {
  g_Messages.clear();
  g_bJsonPrinted = false;
  TArgs a;
  try {
    a = ParseArgs(args);
  } catch (const EUsage& e) {
    Message(e.what());
    std::cerr << "Try 'qvctl --help'." << std::endl;
    return kExitUsage;
  }
  if (a.Command == "--version") {
    std::cout << "qvctl " << QV_VERSION << "\n";
    return kExitOk;
  }
  if (a.Command.empty() || a.Command == "help") {
    if (a.Command.empty() && !a.Help) {
      Message("no command given");
      std::cerr << kGeneralHelp;
      return kExitUsage;
    }
    std::cout << kGeneralHelp;
    return kExitOk;
  }
  const TCommandInfo* command = FindCommand(a.Command);
  if (!command) {
    Message("unknown command '" + a.Command + "'");
    std::cerr << "Try 'qvctl --help'." << std::endl;
    return kExitUsage;
  }
  if (a.Help) {
    std::cout << command->Help;
    return kExitOk;
  }
  const int exit = RunCommand(a);
  if (a.Json && !g_bJsonPrinted) {
    // Scripts get their one document also when the command could not run.
    TJson doc = TJson::Object();
    doc.Set("command", a.Command);
    doc.Set("result", exit == kExitUsage ? "usage" : "error");
    doc.Set("messages", StringsJson(g_Messages));
    PrintJson(doc);
  }
  return exit;
}

}  // namespace qv::ctl
