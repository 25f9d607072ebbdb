// Menu images as a printer hands them over: header, announced size, zlib
// data. An accepted image must inflate to exactly the announced size; the
// in-place form (DecompressMenuImage) must agree with UnpackMenuImage; and any
// text packed must come back unchanged.
#include "FuzzCheck.h"
#include "MenuImage.h"
#include "TSchemeOptions2.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  const auto menu = qv::UnpackMenuImage(data, size, &why);
  if (menu) {
    QV_FUZZ_CHECK(size >= qv::kMenuImageHeaderSize);
    const std::uint32_t announced = data[4] | (data[5] << 8) | (data[6] << 16) |
                                    (static_cast<std::uint32_t>(data[7]) << 24);
    QV_FUZZ_CHECK(menu->size() == announced);
  } else {
    QV_FUZZ_CHECK(!why.empty());
  }

  qv::TBytes stream(data, data + size);
  const bool replaced = qv::DecompressMenuImage(stream);
  QV_FUZZ_CHECK(size == 0 || replaced == menu.has_value());
  if (!replaced) {
    QV_FUZZ_CHECK(stream == qv::TBytes(data, data + size));
  } else if (menu) {
    QV_FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()) ==
                  *menu);
  }

  // The input taken as a menu text survives a pack and an unpack.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qv::TBytes image = qv::PackMenuImage(text);
  const auto back = qv::UnpackMenuImage(image.data(), image.size());
  QV_FUZZ_CHECK(back && *back == text);
  return 0;
}
