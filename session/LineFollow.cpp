// A serial printer whose own line settings are changed: the line follows it,
// and the queue's device URI must follow too.
#include "PrinterSession.h"

#include "Spooler.h"

#include <cctype>

namespace qv {
namespace {

// The leading number of a value's title ("9600 bps" -> 9600); 0 for none.
int LeadingNumber(const std::string& text) {
  int n = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 100000000; ++i)
    n = n * 10 + (text[i] - '0');
  return n;
}

// Applies a value of one of the printer's line items to `line`; false for
// an item that is not one of them (or a value it cannot mean).
bool ApplyLineItem(const MenuModel& model, std::uint8_t page, std::int32_t index, const MenuItem& item,
                   std::int32_t value, LineSettings& line) {
  if (item.Name == "BaudRate") {
    std::string title;
    model.GetTitleFromValue(page, index, title, value);
    const int baud = LeadingNumber(title);
    if (!IsLineSpeed(baud)) return false;
    line.baud = baud;
  } else if (item.Name == "Parity") {
    if (value < 0 || value > 2) return false;
    line.parity = value == 0 ? Parity::None : value == 1 ? Parity::Odd : Parity::Even;
  } else if (item.Name == "DataBit") {
    if (value != 0 && value != 1) return false;
    line.bits = value == 0 ? 7 : 8;
  } else if (item.Name == "StopBit") {
    if (value != 0 && value != 1) return false;
    line.stopBits = value == 0 ? 1 : 2;
  } else if (item.Name == "Protocol") {
    if (value != 0 && value != 1) return false;
    line.flow = value == 0 ? FlowControl::DtrDsr : FlowControl::Soft;
  } else {
    return false;
  }
  return true;
}

// A word for a POSIX shell: as it is when it holds only safe characters,
// else in single quotes.
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("-_./:=+,@%").find(c) == std::string_view::npos)
      plain = false;
  if (plain) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::optional<LineSettings> PrinterSession::ExpectLineChange(const std::vector<ItemSetting>& settings) {
  m_pendingLine.reset();
  m_pendingLineHeads.clear();
  if (!m_link || m_route != SettingsRoute::Serial) return std::nullopt;
  const std::optional<LineSettings> now = m_lineFollowed ? m_lineFollowed : m_link->Line();
  if (!now) return std::nullopt;
  LineSettings line = *now;
  for (const ItemSetting& s : settings) {
    MenuItem item;
    m_model->GetItem(s.page, s.index, item);
    if (ApplyLineItem(*m_model, s.page, s.index, item, s.value, line))
      m_pendingLineHeads.push_back(HexStrToBytes(item.SetInstruction));
  }
  if (line == *now || m_pendingLineHeads.empty()) {
    m_pendingLineHeads.clear();
    return std::nullopt;
  }
  m_pendingLine = line;
  return line;
}

std::optional<PrinterSession::QueueUriChange> PrinterSession::QueueUriChangeNeeded() const {
  if (!m_lineFollowed) return std::nullopt;
  const std::optional<SerialUri> serial = ParseSerialUri(m_deviceUri);
  if (!serial || serial->line == *m_lineFollowed) return std::nullopt;
  QueueUriChange change;
  change.uri = SerialUriText(serial->device, *m_lineFollowed);
  change.command = "lpadmin -p " + ShellWord(m_printerName) + " -v " + ShellWord(change.uri);
  return change;
}

std::optional<std::string> PrinterSession::UpdateQueueUri(const QueueUriChange& change) {
  if (auto why = m_services.spooler.SetDeviceUri(m_printerName, change.uri)) return why;
  m_deviceUri = change.uri;
  m_lineFollowed.reset();
  return std::nullopt;
}

}  // namespace qv
