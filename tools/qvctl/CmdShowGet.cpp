// qvctl show and get: the printers' current values of pages or of the items
// named; several printers at once (PrinterJobs.h), each in the order named.
#include "CommandEntries.h"

#include "Commands.h"
#include "GlobalStrings.h"
#include "ItemJson.h"
#include "Output.h"
#include "PrinterJobs.h"
#include "ProfileFile.h"
#include "Reading.h"

#include <algorithm>
#include <optional>

namespace qv::ctl {
namespace {

// The page --page names; nullopt for every page (all, or not given).
std::optional<std::uint8_t> PageNamed(const Args& a) {
  if (!a.Page || EqualsNoCase(*a.Page, "all")) return std::nullopt;
  const auto page = ParseProfileInteger(*a.Page);
  const auto& known = KnownPages();
  if (!page || std::find(known.begin(), known.end(), *page) == known.end())
    throw EUsage("--page takes 100, 0, 99, 128, 129, 191 or all, not \"" + *a.Page + "\"");
  return static_cast<std::uint8_t>(*page);
}

// The pages --page names of the printer's menu.
std::vector<std::uint8_t> PagesOption(const Args& a, const MenuModel& model) {
  const auto page = PageNamed(a);
  if (!page) return PagesOf(model);
  if (model.GetItemLength(*page) == 0) throw EUsage("the printer's menu has no page " + *a.Page);
  return {*page};
}

// The printers and the items of a show or get command line.
struct Named {
  bool Get = false;
  std::vector<std::string> Printers;
  std::vector<std::string> Items;  // get only
};

// show PRINTER...; get PRINTER ITEM... or get PRINTER... -- ITEM...
Named NamedIn(const Args& a, bool get) {
  Named named;
  named.Get = get;
  const std::vector<std::string>& words = a.Positional;
  if (!get) {
    if (words.empty()) throw EUsage("show takes at least one PRINTER");
    named.Printers = words;
    return named;
  }
  const std::size_t printers = a.EndOfOptionsAt.value_or(0) > 0 ? *a.EndOfOptionsAt : 1;
  if (words.size() <= printers)
    throw EUsage("get takes a PRINTER and at least one ITEM (several printers: PRINTER... -- ITEM...)");
  named.Printers.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(printers));
  named.Items.assign(words.begin() + static_cast<std::ptrdiff_t>(printers), words.end());
  return named;
}

// The items named; nullopt (the message given, *error set) when a name
// fits no item.
std::optional<std::vector<ItemRef>> ItemsNamed(const QvctlSession& session, const std::vector<std::string>& names,
                                               std::string* error) {
  std::vector<ItemRef> refs;
  for (const std::string& name : names) {
    const auto ref = FindItem(session.Model(), ArgumentText(name), error);
    if (!ref) {
      session.Out().PrinterMessage(session.Name(), *error);
      return std::nullopt;
    }
    refs.push_back(*ref);
  }
  return refs;
}

// The items with the values just read: into *items as JSON, or as lines
// (under a head per page when `withPageHeads`).
void PrintItemLines(const QvctlSession& session, const std::vector<ItemRef>& refs, JsonNode* items,
                    bool withPageHeads) {
  const MenuModel& model = session.Model();
  std::ostream& out = session.Out().Data();
  int lastPage = -1;
  for (const ItemRef& ref : refs) {
    const MenuItem item = ItemOf(model, ref);
    if (items) {
      JsonNode j = ItemJson(model, ref);
      j.Set("value", JsonValue(item.ValueCurrent));
      j.Set("value_title", JsonValueTitle(model, ref, item.ValueCurrent));
      items->Push(std::move(j));
      continue;
    }
    if (withPageHeads && ref.Page != lastPage) {
      out << "[" << static_cast<int>(ref.Page) << "] " << PageTitle(model, ref.Page) << "\n";
      lastPage = ref.Page;
    }
    out << "  " << std::to_string(ref.Page) << ":" << ItemKey(item) << "  #" << ref.Index << "  " << item.Title
        << " = " << ValueText(model, ref, item.ValueCurrent) << "\n";
  }
}

// One printer of show or get: its exit status, the error that ended it,
// and its document (with --json).
struct PrinterReading {
  int Exit = kExitOk;
  std::string Error;
  JsonNode Json = JsonNode::Object();
};

// The items read, into the printer's document or as lines (under the
// printer's name for show, and for get of several printers).
void ReportItems(const QvctlSession& session, const Args& a, const std::vector<ItemRef>& refs, bool show,
                 bool several, PrinterReading& r) {
  if (a.Json) {
    r.Json = PrinterHeadJson(session);
    JsonNode items = JsonNode::Array();
    PrintItemLines(session, refs, &items, show);
    r.Json.Set("items", std::move(items));
    return;
  }
  if (show || several)
    session.Out().Data() << session.Name() << " (" << session.ModelName() << ", " << session.Port() << ")\n";
  PrintItemLines(session, refs, nullptr, show);
}

// show (no items) or get (the items named) on one printer.
void ReadPrinter(Output& out, const std::string& name, const Args& a, const Named& named, bool several,
                 PrinterReading& r) {
  const bool show = !named.Get;
  QvctlSession session(out);
  r.Exit = kExitError;
  if (!OpenForReading(session, name, &r.Error)) return;
  std::vector<ItemRef> refs;
  std::vector<std::uint8_t> pages;
  if (show) {
    pages = PagesOption(a, session.Model());
    for (std::uint8_t p : pages)
      for (std::int32_t k = 0; k < session.Model().GetItemLength(p); ++k) refs.push_back({p, k});
  } else {
    const auto found = ItemsNamed(session, named.Items, &r.Error);
    if (!found) {
      r.Exit = kExitUsage;
      return;
    }
    refs = *found;
    for (const ItemRef& ref : refs) pages.push_back(ref.Page);
  }
  if (!ReadPages(session, pages)) {
    r.Error = OneLineText(g_GlobalString.PrinterStatusError);
    return;
  }
  ReportItems(session, a, refs, show, several, r);
  r.Exit = kExitOk;
}

// ReadPrinter for one of several printers: whatever goes wrong ends this
// printer only.
void ReadOneOfSeveral(Output& out, const std::string& name, const Args& a, const Named& named, PrinterReading& r) {
  try {
    ReadPrinter(out, name, a, named, true, r);
  } catch (const EUsage& e) {
    r.Exit = kExitUsage;
    r.Error = e.what();
    out.PrinterMessage(name, r.Error);
  } catch (const std::exception& e) {
    r.Exit = kExitError;
    r.Error = OneLineText(e.what());
    out.PrinterMessage(name, r.Error);
  }
}

// The printer's part of the document of several printers, and its line
// when it failed (the first line of the error: the whole is on standard
// error).
JsonNode ReportReading(Output& out, const std::string& name, const Args& a, PrinterReading& r) {
  if (r.Exit == kExitOk) {
    r.Json.Set("result", "ok");
    return std::move(r.Json);
  }
  JsonNode j = JsonNode::Object();
  j.Set("printer", name);
  j.Set("result", "error");
  j.Set("error", r.Error);
  if (!a.Json) out.Data() << name << ": error: " << r.Error.substr(0, r.Error.find('\n')) << "\n";
  return j;
}

int ReadSeveral(const Args& a, ConsoleOutput& out, const Named& named, std::size_t jobs) {
  const std::vector<std::string> names = NamedOnce(out, named.Printers);
  std::vector<PrinterReading> readings(names.size());
  JsonNode printers = JsonNode::Array();
  int good = 0, usage = 0, failed = 0;
  const auto work = [&](std::size_t i, Output& printerOut) {
    ReadOneOfSeveral(printerOut, names[i], a, named, readings[i]);
  };
  const auto done = [&](std::size_t i) {
    const int exit = readings[i].Exit;
    if (exit == kExitOk) ++good;
    else if (exit == kExitUsage) ++usage;
    else ++failed;
    printers.Push(ReportReading(out, names[i], a, readings[i]));
  };
  ForEachPrinter(out, names, jobs, work, done);
  if (a.Json) {
    JsonNode summary = JsonNode::Object();
    summary.Set("printers", names.size());
    summary.Set("ok", good);
    summary.Set("failed", usage + failed);
    JsonNode doc = JsonNode::Object();
    doc.Set("printers", std::move(printers));
    doc.Set("summary", std::move(summary));
    doc.Set("result", usage ? "usage" : failed ? "error" : "ok");
    out.PrintJson(doc);
  }
  return usage ? kExitUsage : failed ? kExitError : kExitOk;
}

int ShowOrGet(const Args& a, ConsoleOutput& out, bool get) {
  const Named named = NamedIn(a, get);
  const std::size_t jobs = JobCount(a, named.Printers.size());
  PageNamed(a);  // a --page no menu has is refused before any printer is read
  if (named.Printers.size() > 1) return ReadSeveral(a, out, named, jobs);
  PrinterReading r;
  ReadPrinter(out, named.Printers[0], a, named, false, r);
  if (r.Exit == kExitOk && a.Json) {
    r.Json.Set("result", "ok");
    out.PrintJson(r.Json);
  }
  return r.Exit;
}

}  // namespace

int CmdShow(const Args& a, ConsoleOutput& out) { return ShowOrGet(a, out, false); }
int CmdGet(const Args& a, ConsoleOutput& out) { return ShowOrGet(a, out, true); }

}  // namespace qv::ctl
