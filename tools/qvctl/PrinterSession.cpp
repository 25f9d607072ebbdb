/*
 * Opens a printer queue, picks the route its commands take, loads its menu and then reads and
 * writes values over that route. Open must succeed before the model, the reads or the sends are
 * used, since it sets the route, the port and the model they depend on. ComposeCommands turns a
 * list of changes into hex commands; the caller converts these to bytes for Send, waits with
 * PauseBeforeRead, and on USB calls ReadPage before Current. The loaded model is also published
 * through the global g_SchemeOptions.
 */
#include "PrinterSession.h"

#include "DirectWrites.h"
#include "FileUtil.h"
#include "GlobalStrings.h"
#include "PortDiscovery.h"
#include "SetCommand.h"
#include "SettingsProfile.h"
#include "SharedState.h"
#include "Spooler.h"
#include "StartUp.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace qv::ctl {

// Collapses each run of blanks and line breaks to one blank, written only when another character
// follows, so both ends are trimmed: "\r\na \n b " gives "a b". Tabs stay as they are.
std::string OneLineText(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Each command lists the indices of the changes it carries, so a result can be traced back to
// them. For one page with changes 0 (item 5, one byte), 1 (item 2, three bytes) and 2 (item 7, two
// bytes), the commands carry {1} and then {0, 2}.
std::vector<TCommand> ComposeCommands(const TSchemeOptions2& model, const std::vector<TChange>& changes) {
  const TTagSections& globals = model.GlobalInfos();
  std::vector<TCommand> commands;
  // Pages in the order they are shown; items in page order within a page.
  std::vector<std::uint8_t> pages;
  for (const TChange& c : changes)
    if (std::find(pages.begin(), pages.end(), c.Ref.Page) == pages.end()) pages.push_back(c.Ref.Page);
  // A page that KnownPages does not list compares as the end position and goes last; the stable
  // sort keeps such pages in the order first named.
  std::stable_sort(pages.begin(), pages.end(), [](std::uint8_t a, std::uint8_t b) {
    const auto& order = KnownPages();
    return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
  });
  for (std::uint8_t page : pages) {
    std::vector<std::size_t> onPage;
    for (std::size_t i = 0; i < changes.size(); ++i)
      if (changes[i].Ref.Page == page) onPage.push_back(i);
    std::stable_sort(onPage.begin(), onPage.end(),
                     [&](std::size_t a, std::size_t b) { return changes[a].Ref.Index < changes[b].Ref.Index; });
    std::vector<TGroupChoice> group;
    TCommand groupCommand;
    for (std::size_t i : onPage) {
      TSettingItem item;
      model.GetItem(page, changes[i].Ref.Index, item);
      if (item.nParameterByte == 3) {
        // Added at once, so a page's three-byte commands come before its group command.
        commands.push_back({ComposeSetItemCommand(globals, item, changes[i].Value), {i}});
        continue;
      }
      group.push_back({item, changes[i].Value});
      groupCommand.Changes.push_back(i);
    }
    if (group.size() == 1) {
      groupCommand.Hex = ComposeSetItemCommand(globals, group[0].item, *group[0].value);
    } else if (group.size() > 1) {
      groupCommand.Hex = ComposeSetGroupCommand(globals, group);
    }
    // A page with only three-byte items leaves the group empty and adds no further command.
    if (!group.empty()) commands.push_back(std::move(groupCommand));
  }
  return commands;
}

TPrinterSession::TPrinterSession() = default;

TPrinterSession::~TPrinterSession() {
  // Cleared only if it still points to this model, as a session opened later may have put its own
  // there.
  if (g_SchemeOptions == m_pModel.get()) g_SchemeOptions = nullptr;
}

std::optional<std::string> TPrinterSession::Open(const std::string& printer, const std::string& portFile) {
  m_strName = printer;
  m_strPortFile = portFile;
  if (!GetSpooler().GetPrinterInfo(printer))
    return "there is no printer queue \"" + printer + "\" (or the CUPS server does not answer)";
  bool online = false;
  // Asked even when a port file is given, because Port() reports the queue's port on every route.
  GetPrinterPort(printer, m_strPort, online);
  if (!portFile.empty()) {
    m_Route = TRoute::PortFile;
  } else {
    if (!online) return OneLineText(g_GlobalString.PrinterNotFound);
    if (m_strPort.find("USB") != std::string::npos) {
      m_iUsbPrinter = GetUSBPrinterIndex(m_strPort);
      if (m_iUsbPrinter < 0) return OneLineText(FormatText(g_GlobalString.PrinterNotFoundOnPort, m_strPort));
      m_Route = TRoute::Usb;
    } else {
      m_Route = TRoute::Raw;
    }
  }

  m_pModel = std::make_unique<TSchemeOptions2>();
  // Set before the menu loads; if loading fails, the pointer stays until the destructor clears it.
  g_SchemeOptions = m_pModel.get();
  try {
    if (auto why = OpenPrinterMenu(printer, *m_pModel)) return OneLineText(*why);
  } catch (const EQvError& e) {
    return "the menu of the printer cannot be used: " + OneLineText(e.what());
  }
  // A menu file that cannot be read is hashed as empty text and does not make Open fail.
  m_strMenuHash = MenuHashOf(ReadWholeFile(g_strActiveMenuFile).value_or(""));
  if (PagesOf(*m_pModel).empty()) return "the printer's menu (" + g_strActiveMenuFile + ") has no settings";
  return std::nullopt;
}

std::string TPrinterSession::ModelName() const { return m_pModel ? m_pModel->GlobalInfos().PrinterName : ""; }

std::string TPrinterSession::RouteText() const {
  switch (m_Route) {
    case TRoute::Usb: return "USB (" + m_strPort + ")";
    case TRoute::Raw: return "RAW job through CUPS";
    case TRoute::PortFile: return "port file " + m_strPortFile;
  }
  return {};
}

std::string TPrinterSession::RouteKey() const {
  switch (m_Route) {
    case TRoute::Usb: return "usb";
    case TRoute::Raw: return "raw";
    case TRoute::PortFile: return "port-file";
  }
  return {};
}

std::string TPrinterSession::WhyNoRead() const {
  if (m_Route == TRoute::Usb) return {};
  if (m_Route == TRoute::PortFile) return "values cannot be read through a port file (--port)";
  return "the printer is on port " + (m_strPort.empty() ? std::string("(none)") : m_strPort) +
         ", not on USB: its values cannot be read";
}

bool TPrinterSession::ReadPage(std::uint8_t page) {
  // Only the USB route has a printer index to read with.
  if (m_Route != TRoute::Usb) return false;
  return m_pModel->GetPrinterValues_ForPage(m_iUsbPrinter, page);
}

// Looks only in the model and never asks the printer, so after a write the page must be read again
// to see the new value.
std::int32_t TPrinterSession::Current(const TItemRef& ref) const {
  TSettingItem item;
  m_pModel->GetItem(ref.Page, ref.Index, item);
  return item.ValueCurrent;
}

bool TPrinterSession::Send(const TBytes& bytes) {
  switch (m_Route) {
    case TRoute::Usb: return SendToUSBPrinter(bytes, m_iUsbPrinter);
    case TRoute::Raw: return SendRawToPrinter(m_strName, bytes, "Printer setting job");
    case TRoute::PortFile: return SendToPortFile(bytes.data(), bytes.size(), m_strPortFile);
  }
  return false;
}

// Blocks the calling thread for the menu's SleepBeforeRead, in milliseconds.
void TPrinterSession::PauseBeforeRead() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(m_pModel->GlobalInfos().SleepBeforeRead));
}

}  // namespace qv::ctl
