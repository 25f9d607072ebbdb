// qvctl list: the CUPS queues whose driver has a settings menu here.
#include "CommandEntries.h"

#include "Commands.h"
#include "DriverSettings.h"
#include "base/FileUtil.h"
#include "Json.h"
#include "Link.h"
#include "Output.h"
#include "PortDiscovery.h"
#include "QvctlSession.h"
#include "PortLibrary.h"
#include "Spooler.h"
#include "MenuModel.h"

#include <iostream>

namespace qv::ctl {
namespace {

// A queue as list shows it.
struct QueueLine {
  std::string Queue;
  std::string Model;  // empty without a menu (or a menu that names no model)
  std::string Port;
  bool Online = false;
  bool Usb = false;   // reachable as a listed USB printer: it can be read
  bool Menu = false;
  JsonNode Route;     // the session's route, null when it cannot be opened
  JsonNode MenuHash;  // the hash of the menu it opens with, likewise
};

// Whether the queue's driver has a menu here, and the model the menu names.
bool FindMenuModel(const std::string& queue, std::string* model) {
  std::string menuFile;
  if (!GetDriverSettingsFile(GetSpooler(), queue, menuFile) || !FileExists(menuFile)) return false;
  MenuModel menu;
  menu.LoadFromFile(menuFile);
  *model = menu.GlobalInfos().PrinterName;
  return true;
}

void FindPort(QueueLine& q) {
  GetPrinterPort(GetSpooler(), q.Queue, q.Port, q.Online);
  const std::optional<SpoolerPrinterInfo> info = GetSpooler().GetPrinterInfo(q.Queue);
  q.Usb = info && LinkKindOfUri(info->DeviceUri) == "usb" && GetUSBPrinterIndex(GetPortLibrary(), q.Port) >= 0;
}

// The route and the menu hash as a session of the printer finds them, for
// the JSON document; what the session says on the way is not shown.
void FindRoute(QueueLine& q) {
  PrinterOutput quiet;
  QvctlSession session(quiet);
  if (session.Open(q.Queue)) return;
  q.Route = session.RouteKey();
  q.MenuHash = session.MenuHash();
}

JsonNode QueueJson(const QueueLine& q) {
  JsonNode j = JsonNode::Object();
  j.Set("queue", q.Queue);
  j.Set("model", q.Model);
  j.Set("port", q.Port);
  j.Set("online", q.Online);
  j.Set("usb", q.Usb);
  j.Set("menu", q.Menu);
  j.Set("route", q.Route);
  j.Set("menu_hash", q.MenuHash);
  return j;
}

// The fields separated by tabs, "-" for an empty one.
std::string QueueText(const QueueLine& q) {
  return q.Queue + "\t" + (q.Model.empty() ? "-" : q.Model) + "\t" + (q.Port.empty() ? "-" : q.Port) + "\t" +
         (q.Online ? "online" : "offline") + "\t" + (q.Usb ? "usb" : "no-usb") + (q.Menu ? "" : "\tno-menu") + "\n";
}

}  // namespace

int CmdList(const Args& a, ConsoleOutput& out) {
  if (!a.Positional.empty()) throw EUsage("list takes no arguments");
  const auto names = GetSpooler().PrinterNames();
  if (!names) {
    out.Message("the CUPS server does not answer");
    return kExitError;
  }
  JsonNode printers = JsonNode::Array();
  for (const std::string& queue : *names) {
    QueueLine q;
    q.Queue = queue;
    q.Menu = FindMenuModel(queue, &q.Model);
    if (!q.Menu && !a.All) continue;
    FindPort(q);
    if (a.Json && q.Menu) FindRoute(q);
    if (a.Json) printers.Push(QueueJson(q));
    else out.Data() << QueueText(q);
  }
  if (a.Json) {
    JsonNode doc = JsonNode::Object();
    doc.Set("printers", std::move(printers));
    doc.Set("result", "ok");
    out.PrintJson(doc);
  }
  return kExitOk;
}

}  // namespace qv::ctl
