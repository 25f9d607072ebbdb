#include "PrinterSession.h"

#include "DirectWrites.h"
#include "DriverSettings.h"
#include "FileUtil.h"
#include "GlobalStrings.h"
#include "Spooler.h"
#include "WorkPaths.h"

#include <chrono>
#include <thread>

namespace qv {
namespace {

// The communication error with the reason why no menu could be loaded.
std::string NoMenu(const std::string& reason) { return g_GlobalString.ReadPrinterFailRetry + "\n\n" + reason; }

}  // namespace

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
  if (version == 0) {
    m_activeMenuFile = m_menuFile;
  } else if (version == 1) {
    m_activeMenuFile = m_workFileBase + ".DAT";
  } else {
    return FormatText(g_GlobalString.StartUnknownMenuVersion, version);
  }

  if (!FileExists(m_activeMenuFile)) {
    FetchMenu();
    m_menuDownloaded = true;
  }
  if (!FileExists(m_activeMenuFile)) {
    if (driver.Status == DriverMenuStatus::UnknownQueue)
      return NoMenu(FormatText(g_GlobalString.StartUnknownQueue, m_printerName));
    if (version == 0) return NoMenu(FormatText(g_GlobalString.StartNoDriverMenu, driver.FileName));
    return NoMenu(m_lastMenuFetchFailure == MenuFetchFailure::NoAnswer ? g_GlobalString.StartPrinterSilent
                                                                        : g_GlobalString.StartNoMenuInReply);
  }

  m_menuFile = m_activeMenuFile;
  m_model->LoadPrinterMenu(m_activeMenuFile);
  return std::nullopt;
}

std::optional<std::string> PrinterSession::FindRoute(const std::string& portFile) {
  m_portFile = portFile;
  if (!m_services.spooler.GetPrinterInfo(m_printerName))
    return "there is no printer queue \"" + m_printerName + "\" (or the CUPS server does not answer)";
  const PortState state = QueryPort();
  m_port = state.port;
  if (!portFile.empty()) {
    m_route = SettingsRoute::PortFile;
    return std::nullopt;
  }
  if (!state.online) return OneLineText(g_GlobalString.PrinterNotFound);
  if (m_port.find("USB") == std::string::npos) {
    m_route = SettingsRoute::Raw;
    return std::nullopt;
  }
  m_usbPrinter = UsbPrinterOf(m_port);
  if (m_usbPrinter < 0) return OneLineText(FormatText(g_GlobalString.PrinterNotFoundOnPort, m_port));
  m_route = SettingsRoute::Usb;
  return std::nullopt;
}

std::optional<std::string> PrinterSession::Open(const std::string& portFile) {
  if (auto why = FindRoute(portFile)) return why;
  *m_model = MenuModel();
  try {
    if (auto why = OpenMenu()) return OneLineText(*why);
  } catch (const EQvError& e) {
    return "the menu of the printer cannot be used: " + OneLineText(e.what());
  }
  return std::nullopt;
}

std::string PrinterSession::RouteText() const {
  switch (m_route) {
    case SettingsRoute::Usb: return "USB (" + m_port + ")";
    case SettingsRoute::Raw: return "RAW job through CUPS";
    case SettingsRoute::PortFile: return "port file " + m_portFile;
  }
  return {};
}

std::string PrinterSession::RouteKey() const {
  switch (m_route) {
    case SettingsRoute::Usb: return "usb";
    case SettingsRoute::Raw: return "raw";
    case SettingsRoute::PortFile: return "port-file";
  }
  return {};
}

std::string PrinterSession::WhyNoRead() const {
  if (m_route == SettingsRoute::Usb) return {};
  if (m_route == SettingsRoute::PortFile) return "values cannot be read through a port file (--port)";
  return "the printer is on port " + (m_port.empty() ? std::string("(none)") : m_port) +
         ", not on USB: its values cannot be read";
}

bool PrinterSession::ReadPage(std::uint8_t page) {
  if (m_route != SettingsRoute::Usb) return false;
  return ReadPageValues(m_usbPrinter, page);
}

std::int32_t PrinterSession::Current(std::uint8_t page, std::int32_t index) const {
  MenuItem item;
  m_model->GetItem(page, index, item);
  return item.ValueCurrent;
}

bool PrinterSession::Send(const Bytes& bytes) {
  switch (m_route) {
    case SettingsRoute::Usb: return SendToUSBPrinter(m_services.ports, bytes, m_usbPrinter);
    case SettingsRoute::Raw: return SendRaw(bytes);
    case SettingsRoute::PortFile: return SendToPortFile(bytes.data(), bytes.size(), m_portFile);
  }
  return false;
}

void PrinterSession::PauseBeforeRead() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(m_model->GlobalInfos().SleepBeforeRead));
}

}  // namespace qv
