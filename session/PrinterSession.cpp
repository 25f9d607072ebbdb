/*
 * Opens a printer queue for work and then carries commands and value reads over the link chosen
 * for it. Open runs FindRoute first, so that the link is there if OpenMenu has to fetch the menu
 * from the printer, and it starts from an empty model. Opening steps return nullopt on success and
 * otherwise a text for the user. Sends and reads leave their outcome in m_lastFault and
 * m_lastError. Send also completes a change of serial line settings that ExpectLineChange has
 * prepared, so that call must come before it.
 */
#include "PrinterSession.h"

#include "DirectWrites.h"
#include "DriverSettings.h"
#include "FileUtil.h"
#include "GlobalStrings.h"
#include "PortNames.h"
#include "Spooler.h"
#include "WorkPaths.h"

#include <chrono>
#include <thread>

namespace qv {
namespace {

// The communication error with the reason why no menu could be loaded.
std::string NoMenu(const std::string& reason) { return g_GlobalString.ReadPrinterFailRetry + "\n\n" + reason; }

}  // namespace

// A run of line breaks and blanks is only remembered, and written as one blank when the next other
// character comes. Blanks at either end therefore vanish: "A\r\n\r\n B " becomes "A B".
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

// The model exists from the start, so Model() can be called before any menu is loaded. Open
// assigns into this same object, which keeps references to it valid.
PrinterSession::PrinterSession(std::string printerName, IFrontEnd& frontEnd, PrinterServices services)
    : m_printerName(std::move(printerName)),
      m_frontEnd(frontEnd),
      m_services(services),
      m_model(std::make_unique<MenuModel>()) {}

PrinterSession::~PrinterSession() = default;

void PrinterSession::ShowError(const std::string& caption, const std::string& text) const {
  m_frontEnd.ShowMessage(MessageKind::Error, caption, text);
}

bool PrinterSession::SetFiles(const std::string& workFileBase, const std::string& menuFile) {
  m_workFileBase = workFileBase;
  m_printerIni = workFileBase.empty() ? std::string() : workFileBase + ".ini";
  m_menuFile = menuFile;
  m_activeMenuFile = menuFile;
  return !workFileBase.empty();
}

std::optional<std::string> PrinterSession::FindMenuFiles() {
  // OpenMenu sets this name only when a driver menu is found; without the clearing, a second
  // opening could load the former menu again.
  m_menuFile.clear();
  m_menuDownloaded = false;
  std::string why;
  auto workDir = MakeWorkingDirectory(&why);
  if (!workDir) return why;
  auto fileName = PrinterFileName(m_printerName);
  if (!fileName) return "The printer name \"" + m_printerName + "\" cannot name a file.";
  m_workFileBase = *workDir + "/" + *fileName;
  m_printerIni = m_workFileBase + ".ini";
  return std::nullopt;
}

std::optional<std::string> PrinterSession::OpenMenu() {
  if (auto why = FindMenuFiles()) return why;
  const DriverMenuFile driver = FindDriverMenuFile(m_services.spooler, m_printerName);
  if (driver.Status == DriverMenuStatus::BadModel)
    return FormatText(g_GlobalString.StartBadModel, driver.DriverName);
  if (driver.Status == DriverMenuStatus::Found) m_menuFile = driver.FileName;
  m_model->LoadFromFile(m_menuFile);
  const std::int32_t version = m_model->GlobalInfos().MenuVersion;
  // Version 0 uses the driver's menu file itself. Version 1 uses the menu kept in the working
  // directory, which outlasts the session, so a later opening finds it there.
  if (version == 0) {
    m_activeMenuFile = m_menuFile;
  } else if (version == 1) {
    m_activeMenuFile = m_workFileBase + ".DAT";
  } else {
    return FormatText(g_GlobalString.StartUnknownMenuVersion, version);
  }

  // The flag records that a fetch was tried, whatever FetchMenu returned; whether there is a menu
  // is decided by the second file test.
  if (!FileExists(m_activeMenuFile)) {
    FetchMenu();
    m_menuDownloaded = true;
  }
  // The reasons go from the most basic to the most specific: an unknown queue, then a missing
  // driver menu, and only then what the printer did during the fetch.
  if (!FileExists(m_activeMenuFile)) {
    if (driver.Status == DriverMenuStatus::UnknownQueue)
      return NoMenu(FormatText(g_GlobalString.StartUnknownQueue, m_printerName));
    if (version == 0) return NoMenu(FormatText(g_GlobalString.StartNoDriverMenu, driver.FileName));
    return NoMenu(m_lastMenuFetchFailure == MenuFetchFailure::NoAnswer ? g_GlobalString.StartPrinterSilent
                                                                        : g_GlobalString.StartNoMenuInReply);
  }

  // From here MenuFile() names the menu really loaded, also when it is the fetched one.
  m_menuFile = m_activeMenuFile;
  m_model->LoadPrinterMenu(m_activeMenuFile);
  return std::nullopt;
}

std::optional<std::string> PrinterSession::FindRoute(const std::string& portFile) {
  m_portFile = portFile;
  // The former route is dropped before the search, so a failure below leaves no link to an earlier
  // printer. m_pendingLineHeads may stay, as Send looks at it only while m_pendingLine is set.
  m_link.reset();
  m_pendingLine.reset();
  m_lineFollowed.reset();
  m_route = SettingsRoute::Raw;
  const std::optional<SpoolerPrinterInfo> info = m_services.spooler.GetPrinterInfo(m_printerName);
  if (!info) return "there is no printer queue \"" + m_printerName + "\" (or the CUPS server does not answer)";
  m_deviceUri = info->DeviceUri;
  m_port = PortNameFromDeviceUri(m_deviceUri);
  LinkPlace place;
  place.ports = &m_services.ports;
  place.spooler = &m_services.spooler;
  place.queue = m_printerName;
  if (!portFile.empty()) {
    place.portFile = portFile;
    // A port file on a serial line takes the settings of the queue on that line.
    if (IsSerialDevicePath(PortFilePath(portFile))) {
      // When the queue list cannot be had, the loop runs over an empty list and the port file is
      // still used; queues that give no information are skipped.
      for (const std::string& queue : m_services.spooler.PrinterNames().value_or(std::vector<std::string>()))
        if (auto other = m_services.spooler.GetPrinterInfo(queue)) place.otherUris.push_back(other->DeviceUri);
    }
    m_link = MakeLink(m_deviceUri, place);
    m_route = SettingsRoute::PortFile;
    return std::nullopt;
  }
  // The port file route has already returned, so only the other routes require the queue to be
  // online.
  if (!info->Online) return OneLineText(g_GlobalString.PrinterNotFound);
  const std::string kind = LinkKindOfUri(m_deviceUri);
  if (kind == "usb") {
    const int usbPrinter = FindUsbPrinter(m_port);
    if (usbPrinter < 0) return OneLineText(FormatText(g_GlobalString.PrinterNotFoundOnPort, m_port));
    m_link = MakeUsbLink(m_services.ports, usbPrinter, m_port);
    m_route = SettingsRoute::Usb;
    return std::nullopt;
  }
  std::unique_ptr<ILink> link = MakeLink(m_deviceUri, place);
  // The link stays local until its problem check has passed; on a problem m_link remains null and
  // CanRead() false. A note, by contrast, only warns and the link is kept.
  if (const std::string why = LinkProblem(*link); !why.empty()) return OneLineText(why);
  if (const std::string note = link->Note(); !note.empty())
    m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, note);
  m_link = std::move(link);
  m_route = kind == "serial" ? SettingsRoute::Serial : kind == "network" ? SettingsRoute::Network : SettingsRoute::Raw;
  return std::nullopt;
}

std::optional<std::string> PrinterSession::Open(const std::string& portFile) {
  if (auto why = FindRoute(portFile)) return why;
  *m_model = MenuModel();
  // A caller of OpenMenu itself has to catch MenuError; here it becomes a message like the other
  // failures.
  try {
    if (auto why = OpenMenu()) return OneLineText(*why);
  } catch (const MenuError& e) {
    return "the menu of the printer cannot be used: " + OneLineText(e.what());
  }
  return std::nullopt;
}

// Without a link the text follows m_route, which starts as Raw, so a session whose route was not
// yet found also answers with the RAW text.
std::string PrinterSession::RouteText() const {
  if (m_link) return m_link->Text();
  return m_route == SettingsRoute::PortFile ? "port file " + m_portFile : "RAW job through CUPS";
}

std::string PrinterSession::RouteKey() const {
  if (m_link) return m_link->Key();
  return m_route == SettingsRoute::PortFile ? "port-file" : "raw";
}

std::string PrinterSession::WhyNoRead() const {
  if (CanRead()) return {};
  if (m_route == SettingsRoute::PortFile) return "values cannot be read through a port file (--port)";
  return "the printer is on port " + (m_port.empty() ? std::string("(none)") : m_port) +
         ", not on USB, a serial line or the network: its values cannot be read";
}

bool PrinterSession::ReadPage(std::uint8_t page) {
  if (!CanRead()) {
    // No exchange takes place, so the fault is set by hand and the message of an earlier exchange
    // cleared; otherwise LastError() would still report that one.
    m_lastFault = LinkFault::SendOnly;
    m_lastError.clear();
    return false;
  }
  return ReadPageOn(*m_link, page);
}

std::optional<std::int32_t> PrinterSession::ReadItem(std::uint8_t page, std::int32_t index) {
  if (!CanRead()) {
    m_lastFault = LinkFault::SendOnly;
    m_lastError.clear();
    return std::nullopt;
  }
  return ReadItemOn(*m_link, page, index);
}

std::int32_t PrinterSession::Current(std::uint8_t page, std::int32_t index) const {
  MenuItem item;
  m_model->GetItem(page, index, item);
  return item.ValueCurrent;
}

bool PrinterSession::Send(const Bytes& bytes) {
  if (!m_link) {
    m_lastFault = LinkFault::Gone;
    m_lastError.clear();
    return false;
  }
  const ExchangeResult result = m_link->Send(bytes);
  NoteFault(result);
  // The printer takes its new line settings with this command: so does the line.
  if (result.Ok() && m_pendingLine) {
    // One head found in the sent bytes is enough to switch the line. A command holding none of
    // them leaves the change pending for a later Send, as does a failed send.
    for (const Bytes& head : m_pendingLineHeads) {
      if (FindBytes(head.data(), static_cast<int>(head.size()), bytes.data(), static_cast<int>(bytes.size())) < 0)
        continue;
      m_link->SetLine(*m_pendingLine);
      // Copied before the reset below empties it. QueueUriChangeNeeded compares this value with
      // the queue's URI, and ExpectLineChange takes it as the current line; the reset keeps a
      // repeated command from switching again.
      m_lineFollowed = m_pendingLine;
      m_pendingLine.reset();
      break;
    }
  }
  if (!result.Ok() && !result.message.empty())
    m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, result.message);
  return result.Ok();
}

// Blocks the calling thread for the menu's number of milliseconds; zero returns without a wait.
void PrinterSession::PauseBeforeRead() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(m_model->GlobalInfos().SleepBeforeRead));
}

}  // namespace qv
