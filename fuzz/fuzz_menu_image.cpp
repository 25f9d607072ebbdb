// Menu images as a printer hands them over: header, announced size, zlib
// data. An accepted image must inflate to exactly the announced size; the
// in-place form (DecompressMenuImage) must agree with UnpackMenuImage; and any
// text packed must come back unchanged. zlib itself carries no coverage
// feedback, so the harness also builds valid images and damages them in ways
// chosen by the first input bytes.
#include "FuzzCheck.h"
#include "MenuImage.h"
#include "MenuModel.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Packs a menu text and damages the image as the control bytes say: mode 0
// announces a size off by a signed delta, 1 cuts the image short, 2 changes
// one byte, 3 appends bytes after the compressed data.
void DamagedImage(std::uint8_t mode, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                  std::string_view menu) {
  qv::Bytes image = qv::PackMenuImage(menu);
  const std::size_t at = (static_cast<std::size_t>(a) << 8 | b) % image.size();
  switch (mode % 4) {
    case 0: {
      const int delta = static_cast<std::int8_t>(a);
      const std::uint32_t announced = static_cast<std::uint32_t>(menu.size() + delta);
      for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<std::uint8_t>(announced >> (8 * i));
      const auto got = qv::UnpackMenuImage(image.data(), image.size());
      // Exactly the announced size or nothing.
      QV_FUZZ_CHECK(got.has_value() == (delta == 0));
      if (got) QV_FUZZ_CHECK(*got == menu);
      return;
    }
    case 1: {
      image.resize(at);
      QV_FUZZ_CHECK(!qv::UnpackMenuImage(image.data(), image.size()));
      return;
    }
    case 2: {
      image[at] ^= c ? c : 1;
      const auto got = qv::UnpackMenuImage(image.data(), image.size());
      if (got) {
        const std::uint32_t announced = image[4] | (image[5] << 8) | (image[6] << 16) |
                                        (static_cast<std::uint32_t>(image[7]) << 24);
        QV_FUZZ_CHECK(got->size() == announced);
      }
      return;
    }
    default: {
      image.insert(image.end(), c, a);
      const auto got = qv::UnpackMenuImage(image.data(), image.size());
      if (got) QV_FUZZ_CHECK(*got == menu);
      return;
    }
  }
}

}  // namespace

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

  qv::Bytes stream(data, data + size);
  const bool replaced = qv::DecompressMenuImage(stream);
  QV_FUZZ_CHECK(size == 0 || replaced == menu.has_value());
  if (!replaced) {
    QV_FUZZ_CHECK(stream == qv::Bytes(data, data + size));
  } else if (menu) {
    QV_FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()) ==
                  *menu);
  }

  // The input taken as a menu text survives a pack and an unpack.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qv::Bytes image = qv::PackMenuImage(text);
  const auto back = qv::UnpackMenuImage(image.data(), image.size());
  QV_FUZZ_CHECK(back && *back == text);

  if (size >= 4) DamagedImage(data[0], data[1], data[2], data[3], text.substr(4));
  return 0;
}
