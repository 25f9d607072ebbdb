// What the printer's replies to value queries mean for the menu's items.
#include "MenuModel.h"

#include "MenuImage.h"
#include "ProfileFile.h"

#include <vector>

namespace qv {
namespace {

// Byte i of a received reply; bytes beyond what was received read as 00,
// as they would in the cleared buffer, and nothing outside it is read.
std::uint8_t At(const std::uint8_t* data, std::int64_t n, std::int64_t i) {
  return (i >= 0 && i < n) ? data[i] : 0;
}

// A two-byte value, low byte first: bit 15 a sign, the low 15 bits a
// magnitude; an item of one byte takes the second byte alone.
std::int32_t TwoByteValue(std::uint8_t lo, std::uint8_t hi, bool oneByteItem) {
  if (oneByteItem) return hi;
  std::int32_t x = lo + 256 * hi;
  return x < 0x8000 ? x : -(x - 0x8000);
}

}  // namespace

int MenuModel::FindReturnPrefix(const std::uint8_t* reply, std::int32_t n) const {
  return FindBytes(m_header.ReturnPrefix.data(), static_cast<int>(m_header.ReturnPrefix.size()), reply, n);
}

bool DecompressMenuImage(Bytes& stream) {
  if (stream.empty()) return true;
  auto menu = UnpackMenuImage(stream.data(), stream.size());
  if (!menu) return false;
  stream.assign(menu->begin(), menu->end());
  return true;
}

void MenuModel::StorePageValues(const std::uint8_t* d, std::int32_t n, std::uint8_t page) {
  MenuItems* items = PageItemsMutable(page);
  if (!items) return;
  if (n <= 6) {
    // Too short to hold a record: no item has a value from this reply, as
    // with a reply that holds no records at all.
    for (MenuItem& item : *items) item.ValueCurrent = kNoValue;
    return;
  }
  struct Pair {
    std::string code;
    std::int32_t value;
  };
  std::vector<Pair> pairs;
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
  for (MenuItem& item : *items) {
    item.ValueCurrent = kNoValue;
    for (const Pair& pair : pairs) {
      if (EqualsNoCase(pair.code, item.GetInstruction)) {
        item.ValueCurrent = pair.value;
        break;
      }
    }
  }
}

std::optional<std::int32_t> MenuModel::ItemValueFromReply(const std::uint8_t* d, std::int32_t n,
                                                                const MenuItem& item) {
  // Fields beyond the delivered reply read as 00, as in the cleared buffer.
  switch (At(d, n, 7)) {
    case 1: return At(d, n, 8);
    case 2: return TwoByteValue(At(d, n, 8), At(d, n, 9), item.nParameterByte == 1);
    case 3: return At(d, n, 8) * 65536 + At(d, n, 9) * 256 + At(d, n, 10);
    default: return std::nullopt;  // unknown width: the value stays as it was
  }
}

}  // namespace qv
