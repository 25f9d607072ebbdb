// The requests a session makes of its printer: the menu download, the value
// reads of a page or of one item, and the current values report.
#include "PrinterSession.h"

#include "FileUtil.h"
#include "GlobalStrings.h"
#include "Locale.h"
#include "ProfileFile.h"
#include "PrinterExchange.h"

#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <thread>
#include <vector>

namespace qv {
namespace {

// The challenge of the model query; the printer answers with its CRC-32.
constexpr std::uint8_t kChallenge[8] = {0x51, 0x56, 0x53, 0x45, 0x54, 0x55, 0x50, 0x31};
constexpr std::uint8_t kMenuReplyHead[5] = {0x1B, 0x1D, 0x1E, 0x06, 0x03};
constexpr std::uint8_t kImageMagic[4] = {0x51, 0x56, 0x01, 0x00};
constexpr std::size_t kMaxModelName = 32;

// Byte i of a received reply; bytes beyond what was received read as 00,
// as they would in the cleared buffer, and nothing outside it is read.
std::uint8_t At(const std::uint8_t* data, std::int64_t n, std::int64_t i) {
  return (i >= 0 && i < n) ? data[i] : 0;
}

std::uint32_t Le32(const std::uint8_t* data, std::int64_t n, std::int64_t i) {
  return At(data, n, i) | (At(data, n, i + 1) << 8) | (At(data, n, i + 2) << 16) |
         (static_cast<std::uint32_t>(At(data, n, i + 3)) << 24);
}

// Closes the waiting window on every way out of the download.
class WaitingGuard {
 public:
  explicit WaitingGuard(IFrontEnd& frontEnd) : m_window(frontEnd.NewWaitingWindow()) {
    if (m_window) m_window->Show();
  }
  ~WaitingGuard() {
    if (m_window) m_window->Close();
  }
  void Succeeded() {
    if (m_window) m_window->Succeeded();
  }

 private:
  std::unique_ptr<IWaitingWindow> m_window;
};

std::string ModelQuery() {
  std::string query = "1B 1D 1E 04 0F 08";
  for (std::uint8_t b : kChallenge) query += " " + HexByte(b);
  return query + " 1B 1D 1F";
}

// The model name in the reply to the model query, after the CRC-32 of the
// challenge; nullopt when the reply does not hold that proof.
std::optional<std::string> ModelNameOf(const std::uint8_t* reply, std::int32_t n) {
  const auto crc = static_cast<std::uint32_t>(crc32(0L, kChallenge, sizeof kChallenge));
  const std::uint8_t crcBytes[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                    static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
  const int c = FindBytes(crcBytes, 4, reply, n);
  if (c < 0) return std::nullopt;
  const std::size_t m = std::min<std::size_t>(At(reply, n, c + 6), kMaxModelName);
  std::string model;
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint8_t ch = At(reply, n, c + 7 + static_cast<std::int64_t>(i));
    if (ch == 0) break;
    model += static_cast<char>(ch);
  }
  return AnsiToUtf8(model);
}

}  // namespace

bool PrinterSession::FetchMenu() {
  const std::string menuFile = m_workFileBase + ".DAT";
  ::unlink(menuFile.c_str());
  WaitingGuard waiting(m_frontEnd);
  m_printerModelName.clear();
  m_lastMenuFetchFailure = MenuFetchFailure::NoAnswer;
  if (!QueryModel()) return false;
  std::optional<Bytes> image = QueryMenuImage();
  if (!image) return false;
  if (!DecompressMenuImage(*image)) return false;
  if (!WriteFileAtomically(menuFile, std::string_view(reinterpret_cast<const char*>(image->data()), image->size())))
    return false;
  m_menuFile = menuFile;
  m_lastMenuFetchFailure = MenuFetchFailure::None;
  waiting.Succeeded();
  return true;
}

bool PrinterSession::QueryModel() {
  const MenuHeader& globals = m_model->GlobalInfos();
  constexpr std::size_t kSize = PrinterExchange::kBufSize;
  // The printer proves itself with the CRC-32 of the challenge.
  const std::optional<Bytes> reply =
      QueueReply(QueueRequest(HexStrToBytes(ModelQuery()), kSize, kSize, globals.ClearBeforeReadMenu,
                              static_cast<std::int32_t>(globals.WriteReadDelay), false));
  if (!reply) return false;
  m_lastMenuFetchFailure = MenuFetchFailure::NoMenu;
  const auto model = ModelNameOf(reply->data(), static_cast<std::int32_t>(reply->size()));
  if (!model) return false;
  m_printerModelName = *model;
  // Under the lock of the exchanges' record, which another process may be
  // updating in the same file at this moment.
  if (!m_printerIni.empty())
    UpdateProfileFile(m_printerIni, [this](const ProfileFile*, ProfileChanges& out) {
      out.Set("PrinterInfo", "PrinterName", m_printerModelName);
    });
  return true;
}

std::optional<Bytes> PrinterSession::QueryMenuImage() {
  constexpr std::size_t kSize = PrinterExchange::kBufSize;
  std::optional<Bytes> reply =
      QueueReply(QueueRequest(HexStrToBytes("1B 1D 1E 06 03 1B 1D 1F"), kSize, kSize, false, 0, false));
  if (!reply) {
    m_lastMenuFetchFailure = MenuFetchFailure::NoAnswer;
    return std::nullopt;
  }
  auto n = static_cast<std::int64_t>(reply->size());
  if (n < 8) return std::nullopt;
  const int h = FindBytes(kMenuReplyHead, 5, reply->data(), static_cast<int>(n));
  if (h < 0) return std::nullopt;
  const std::uint32_t announced = Le32(reply->data(), n, h + 5);

  std::int64_t from;  // where the image is looked for, up to the reply's end
  if (static_cast<std::uint64_t>(n) < announced) {
    // The image comes in the printer's next transmission.
    std::this_thread::sleep_for(std::chrono::milliseconds(m_menuSeparateReadPauseMs));
    const std::size_t ask = std::min<std::uint32_t>(announced, INT32_MAX);
    reply = QueueReply(QueueRequest({}, kSize, ask, false, 3000, false));
    if (!reply || reply->size() != announced) return std::nullopt;
    n = static_cast<std::int64_t>(reply->size());
    from = 0;
  } else if (announced == 0) {
    return std::nullopt;  // the printer holds no menu file
  } else {
    from = h + 11;
  }
  if (from >= n) return std::nullopt;
  const int magic = FindBytes(kImageMagic, 4, reply->data() + from, static_cast<int>(n - from));
  if (magic < 0) return std::nullopt;
  return Bytes(reply->begin() + from + magic, reply->end());
}

ExchangeRequest PrinterSession::ValueRequest(const std::string& commandHex, bool wholePage, std::size_t size) const {
  const MenuHeader& globals = m_model->GlobalInfos();
  ExchangeRequest request;
  request.bytes = WorkerHexToBytes(commandHex);
  // A page read first drains what the printer still had to say and takes
  // the reply until the printer has been silent a while.
  request.drainFirst = wholePage;
  request.reply.linger = wholePage;
  request.reply.maxBytes = size;
  request.reply.askBytes = size;
  request.reply.fromHead = true;
  request.reply.endMark = HexStrToBytes(globals.InstructionTail);
  request.reply.timeoutMs = ReadTimeout(static_cast<std::int32_t>(globals.WriteReadDelay));
  request.reply.pauseBeforeMs = globals.SleepBeforeRead;
  return request;
}

bool PrinterSession::ReadPageOn(ILink& link, std::uint8_t page) {
  const MenuItems* items = m_model->PageItems(page);
  // The item count travels as one byte: a longer page cannot be asked for.
  if (!items || items->size() > 255) return false;
  const MenuHeader& globals = m_model->GlobalInfos();
  char count[8];
  std::snprintf(count, sizeof count, " %.2x ", static_cast<unsigned>(items->size()));
  std::string command = globals.InstructionGetValueClass + count;
  for (const MenuItem& item : *items) command += item.GetInstruction + " ";
  command += globals.InstructionTail;

  constexpr std::size_t kSize = 4096;
  const ExchangeResult result = RunExchange(link, ValueRequest(command, true, kSize));
  if (!result.Ok()) return false;
  const auto n = static_cast<std::int32_t>(result.reply.size());
  const int i = m_model->FindReturnPrefix(result.reply.data(), n);
  if (i < 0) {
    m_lastFault = LinkFault::BadReply;
    return false;
  }
  // The values from the prefix on, in a cleared buffer of the reply's size.
  std::vector<std::uint8_t> values(kSize, 0);
  std::copy(result.reply.begin() + i, result.reply.end(), values.begin());
  m_model->StorePageValues(values.data(), n - i, page);
  return true;
}

std::optional<std::int32_t> PrinterSession::ReadItemOn(ILink& link, std::uint8_t page, std::int32_t index) {
  MenuItem item;
  m_model->GetItem(page, index, item);
  const MenuHeader& globals = m_model->GlobalInfos();
  const std::string command =
      globals.InstructionGetValueClass + " 01 " + item.GetInstruction + " " + globals.InstructionTail;
  constexpr std::size_t kSize = 1024;
  const ExchangeResult result = RunExchange(link, ValueRequest(command, false, kSize));
  if (!result.Ok()) return std::nullopt;
  const auto n = static_cast<std::int32_t>(result.reply.size());
  const int i = m_model->FindReturnPrefix(result.reply.data(), n);
  if (i < 0) {
    m_lastFault = LinkFault::BadReply;
    return std::nullopt;
  }
  std::vector<std::uint8_t> values(kSize, 0);
  std::copy(result.reply.begin() + i, result.reply.end(), values.begin());
  const std::optional<std::int32_t> value = MenuModel::ItemValueFromReply(values.data(), n - i, item);
  if (!value) m_lastFault = LinkFault::ShortReply;
  return value;
}

bool PrinterSession::WriteValuesReport(std::uint8_t page) {
  const std::string report = m_workFileBase;
  if (report.empty()) return false;
  ::unlink(report.c_str());

  std::unique_ptr<ILink> holder;
  ILink* link = QueueLink(holder);
  if (!link || !ReadPageOn(*link, page)) return false;

  const IniLineFormat format{" = ", "\r\n"};
  std::string text = IniSectionLine("CurrentValues", format) +
                     IniKeyLine("Time", FormatLocalDateTime(std::time(nullptr)), format);
  const std::int32_t count = m_model->GetItemLength(page);
  for (std::int32_t k = 0; k < count; ++k) {
    MenuItem item;
    m_model->GetItem(page, k, item);
    std::string value;
    if (item.ValueCurrent != kNoValue) {
      std::string title;
      m_model->GetTitleFromValue(page, k, title, item.ValueCurrent);
      value = g_GlobalString.CurrentValue + ShortValueTitle(title);
    }
    text += IniKeyLine(std::to_string(k), value, format);
  }
  if (!WriteFileAtomically(report, Utf8ToAnsi(text))) {
    ShowError(g_GlobalString.ErrorTitle, "The current values report cannot be written: " + report);
    return false;
  }
  return true;
}

}  // namespace qv
