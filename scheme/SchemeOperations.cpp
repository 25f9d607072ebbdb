// The requests the program makes of a printer: the menu download, the value
// reads of a page or of one item, and the current values report.
#include "TSchemeOptions2.h"

#include "FileUtil.h"
#include "GlobalStrings.h"
#include "Locale.h"
#include "MenuImage.h"
#include "Messages.h"
#include "PortDiscovery.h"
#include "ProfileFile.h"
#include "SharedState.h"

#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace qv {
namespace {

TWaitingWindowFactory g_WaitingWindowFactory;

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

// A two-byte value, low byte first: bit 15 a sign, the low 15 bits a
// magnitude; an item of one byte takes the second byte alone.
std::int32_t TwoByteValue(std::uint8_t lo, std::uint8_t hi, bool oneByteItem) {
  if (oneByteItem) return hi;
  std::int32_t x = lo + 256 * hi;
  return x < 0x8000 ? x : -(x - 0x8000);
}

// Closes the waiting window on every way out of the download.
class TWaitingGuard {
 public:
  TWaitingGuard() {
    if (g_WaitingWindowFactory) m_pWindow = g_WaitingWindowFactory();
    if (m_pWindow) m_pWindow->Show();
  }
  ~TWaitingGuard() {
    if (m_pWindow) m_pWindow->Close();
  }
  void Succeeded() {
    if (m_pWindow) m_pWindow->Succeeded();
  }

 private:
  std::unique_ptr<IWaitingWindow> m_pWindow;
};

}  // namespace

void SetWaitingWindowFactory(TWaitingWindowFactory factory) { g_WaitingWindowFactory = std::move(factory); }

bool TSchemeOptions2::GetPrinterMenuResources() {
  const std::string menuFile = g_strTempDir + ".DAT";
  ::unlink(menuFile.c_str());
  TWaitingGuard waiting;
  g_strPrinterModel.clear();
  m_LastMenuFetchFailure = TMenuFetchFailure::NoAnswer;

  std::vector<std::uint8_t> buf(TRWPrinter::kBufSize);
  const std::int32_t bufSizeLess1 = TRWPrinter::kBufSize - 1;

  // Model query: the printer proves itself with the CRC-32 of the challenge.
  std::string query = "1B 1D 1E 04 0F 08";
  for (std::uint8_t b : kChallenge) query += " " + HexByte(b);
  query += " 1B 1D 1F";
  std::int32_t n = TRWPrinter::kBufSize;
  if (!DoWriteAndReadPrinter(g_strPrinterName, query, buf.data(), bufSizeLess1, n, true,
                             m_Sections.ClearBeforeReadMenu, static_cast<std::int32_t>(m_Sections.WriteReadDelay),
                             false))
    return false;
  m_LastMenuFetchFailure = TMenuFetchFailure::NoMenu;
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, kChallenge, sizeof kChallenge));
  const std::uint8_t crcBytes[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                    static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
  int c = FindBytes(crcBytes, 4, buf.data(), n);
  if (c < 0) return false;
  std::size_t m = std::min<std::size_t>(At(buf.data(), n, c + 6), kMaxModelName);
  std::string model;
  for (std::size_t i = 0; i < m; ++i) {
    std::uint8_t ch = At(buf.data(), n, c + 7 + static_cast<std::int64_t>(i));
    if (ch == 0) break;
    model += static_cast<char>(ch);
  }
  g_strPrinterModel = AnsiToUtf8(model);
  if (!g_strPrinterIni.empty()) WriteProfileString(g_strPrinterIni, "PrinterInfo", "PrinterName", g_strPrinterModel);

  // Menu query.
  std::fill(buf.begin(), buf.end(), 0);
  n = TRWPrinter::kBufSize;
  if (!DoWriteAndReadPrinter(g_strPrinterName, "1B 1D 1E 06 03 1B 1D 1F", buf.data(), bufSizeLess1, n, true,
                             false, 0, false)) {
    m_LastMenuFetchFailure = TMenuFetchFailure::NoAnswer;
    return false;
  }
  if (n < 8) return false;
  int h = FindBytes(kMenuReplyHead, 5, buf.data(), n);
  if (h < 0) return false;
  const std::uint32_t announced = Le32(buf.data(), n, h + 5);

  std::int64_t from, to;  // where the image is looked for
  if (static_cast<std::uint32_t>(n) < announced) {
    // The image comes in the printer's next transmission.
    std::fill(buf.begin(), buf.end(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(m_dwMenuSeparateReadPause));
    n = static_cast<std::int32_t>(std::min<std::uint32_t>(announced, INT32_MAX));
    if (!DoWriteAndReadPrinter(g_strPrinterName, "", buf.data(), bufSizeLess1, n, true, false, 3000, false) ||
        static_cast<std::uint32_t>(n) != announced)
      return false;
    from = 0;
    to = n;
  } else if (announced == 0) {
    return false;  // the printer holds no menu file
  } else {
    from = h + 11;
    to = n;
  }
  if (from >= to) return false;
  int magic = FindBytes(kImageMagic, 4, buf.data() + from, static_cast<int>(to - from));
  if (magic < 0) return false;

  TBytes image(buf.begin() + from + magic, buf.begin() + to);
  if (!DecompressMenuImage(image)) return false;
  if (!WriteFileAtomically(menuFile, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())))
    return false;
  g_strMenuFile = menuFile;
  m_LastMenuFetchFailure = TMenuFetchFailure::None;
  waiting.Succeeded();
  return true;
}

bool DecompressMenuImage(TBytes& stream) {
  if (stream.empty()) return true;
  auto menu = UnpackMenuImage(stream.data(), stream.size());
  if (!menu) return false;
  stream.assign(menu->begin(), menu->end());
  return true;
}

bool TSchemeOptions2::GetPrinterValues_ForPage(std::int32_t iUSBPrinter, std::uint8_t iPage) {
  const ArrSettingItems* items = PageItems(iPage);
  // The item count travels as one byte: a longer page cannot be asked for.
  if (!items || items->size() > 255) return false;
  char count[8];
  std::snprintf(count, sizeof count, " %.2x ", static_cast<unsigned>(items->size()));
  std::string command = m_Sections.InstructionGetValueClass + count;
  for (const TSettingItem& item : *items) command += item.GetInstruction + " ";
  command += m_Sections.InstructionTail;

  constexpr std::int32_t kSize = 4096;
  std::vector<std::uint8_t> reply(kSize, 0);
  std::int32_t n = kSize;
  if (!DoWriteAndReadPrinter(iUSBPrinter, command, reply.data(), kSize - 1, n, true, true,
                             static_cast<std::int32_t>(m_Sections.WriteReadDelay), true))
    return false;
  int i = FindReturnPrefix(reply.data(), n);
  if (i < 0) return false;
  std::vector<std::uint8_t> values(kSize, 0);
  std::copy(reply.begin() + i, reply.begin() + n, values.begin());
  SetAllCurrentValues_ForPage(values.data(), n - i, iPage);
  return true;
}

void TSchemeOptions2::SetAllCurrentValues_ForPage(const std::uint8_t* d, std::int32_t n, std::uint8_t iPage) {
  ArrSettingItems* items = PageItemsMutable(iPage);
  if (!items) return;
  if (n <= 6) {
    // Too short to hold a record: no item has a value from this reply, as
    // with a reply that holds no records at all.
    for (TSettingItem& item : *items) item.ValueCurrent = kNoValue;
    return;
  }
  struct TPair {
    std::string code;
    std::int32_t value;
  };
  std::vector<TPair> pairs;
  const int c = d[5];
  std::int64_t p = 6;
  for (int j = 0; j <= c; ++j) {
    std::uint8_t code = At(d, n, p);
    std::uint8_t width = At(d, n, p + 1);
    std::int32_t value;
    if (width == 1) {
      value = At(d, n, p + 2);
      p += 3;
    } else if (width == 2) {
      bool oneByteItem = static_cast<std::size_t>(j) < items->size() && (*items)[j].nParameterByte == 1;
      value = TwoByteValue(At(d, n, p + 2), At(d, n, p + 3), oneByteItem);
      p += 4;
    } else if (width == 3) {
      value = At(d, n, p + 2) * 65536 + At(d, n, p + 3) * 256 + At(d, n, p + 4);
      p += 5;
    } else {
      break;  // no way to know where the next record would begin
    }
    pairs.push_back({HexByte(code), value});
    if (p >= n - 5) break;
  }
  for (TSettingItem& item : *items) {
    item.ValueCurrent = kNoValue;
    for (const TPair& pair : pairs) {
      if (EqualsNoCase(pair.code, item.GetInstruction)) {
        item.ValueCurrent = pair.value;
        break;
      }
    }
  }
}

bool TSchemeOptions2::GetItemValueFromUSBPrinter(std::int32_t iUSBPrinter, std::int32_t& iPrinterItemValue) {
  TSettingItem item;
  GetItem(g_iPage, g_iCurrentItem, item);
  std::string command =
      m_Sections.InstructionGetValueClass + " 01 " + item.GetInstruction + " " + m_Sections.InstructionTail;
  constexpr std::int32_t kSize = 1024;
  std::vector<std::uint8_t> reply(kSize, 0);
  std::int32_t n = kSize;
  if (!DoWriteAndReadPrinter(iUSBPrinter, command, reply.data(), kSize - 1, n, true, false,
                             static_cast<std::int32_t>(m_Sections.WriteReadDelay), true))
    return false;
  int i = FindReturnPrefix(reply.data(), n);
  if (i < 0) return false;
  // Fields beyond the delivered reply read as 00, as in the cleared buffer.
  const std::uint8_t* d = reply.data();
  switch (At(d, kSize, i + 7)) {
    case 1: iPrinterItemValue = At(d, kSize, i + 8); break;
    case 2: iPrinterItemValue = TwoByteValue(At(d, kSize, i + 8), At(d, kSize, i + 9), item.nParameterByte == 1); break;
    case 3:
      iPrinterItemValue = At(d, kSize, i + 8) * 65536 + At(d, kSize, i + 9) * 256 + At(d, kSize, i + 10);
      break;
    default: break;  // unknown width: the value stays as it was
  }
  return true;
}

bool TSchemeOptions2::CreatePrinterValuesIni_ForPage(std::uint8_t iPage) {
  const std::string report = g_strTempDir;
  if (report.empty()) return false;
  ::unlink(report.c_str());

  std::string port;
  bool online = false;
  GetPrinterPort(g_strPrinterName, port, online);
  if (!online || port.find("USB") == std::string::npos) return false;
  int printer = GetUSBPrinterIndex(port);
  if (!GetPrinterValues_ForPage(printer, iPage)) return false;

  const IniLineFormat format{" = ", "\r\n"};
  std::string text = IniSectionLine("CurrentValues", format) +
                     IniKeyLine("Time", FormatLocalDateTime(std::time(nullptr)), format);
  std::int32_t count = GetItemLength(iPage);
  for (std::int32_t k = 0; k < count; ++k) {
    TSettingItem item;
    GetItem(iPage, k, item);
    std::string value;
    if (item.ValueCurrent != kNoValue) {
      std::string title;
      GetTitleFromValue(iPage, k, title, item.ValueCurrent);
      value = g_GlobalString.CurrentValue + ShortValueTitle(title);
    }
    text += IniKeyLine(std::to_string(k), value, format);
  }
  if (!WriteFileAtomically(report, Utf8ToAnsi(text))) {
    UserMessages().ShowMessage(TMessageKind::Error, g_GlobalString.ErrorTitle,
                               "The current values report cannot be written: " + report);
    return false;
  }
  return true;
}

}  // namespace qv
