/*
 * Packs a menu file into an image and unpacks it again, both through zlib. The packer writes the
 * uncompressed size into the header; the unpacker allocates exactly that much, inflates into it
 * and accepts the result only if the stream ends there. Refusals return nullopt, with a reason
 * when the caller passes a string for it.
 */
#include "MenuImage.h"

#include <zlib.h>

namespace qv {

Bytes PackMenuImage(std::string_view menu) {
  // The worst-case size for this input, so compress2 has room even for data that does not shrink;
  // the unused rest is cut off below.
  uLongf bound = compressBound(static_cast<uLong>(menu.size()));
  Bytes out(kMenuImageHeaderSize + bound, 0);
  out[0] = 'Q';
  out[1] = 'V';
  out[2] = 1;
  out[3] = 0;
  auto size = static_cast<std::uint32_t>(menu.size());
  // Least significant byte first: a size of 258 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  uLongf packed = bound;
  compress2(out.data() + kMenuImageHeaderSize, &packed,
            reinterpret_cast<const Bytef*>(menu.data()), static_cast<uLong>(menu.size()),
            Z_BEST_COMPRESSION);
  out.resize(kMenuImageHeaderSize + packed);
  return out;
}

std::optional<std::string> UnpackMenuImage(const std::uint8_t* data, std::size_t size,
                                           std::string* error) {
  auto fail = [error](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (size < kMenuImageHeaderSize) return fail("the menu image is shorter than its header");
  if (data[0] != 'Q' || data[1] != 'V') return fail("the menu image has no QV magic");
  std::uint32_t announced = data[4] | (data[5] << 8) | (data[6] << 16) |
                            (static_cast<std::uint32_t>(data[7]) << 24);
  // Checked before the buffer is allocated, as the size comes straight from the header.
  if (announced > kMaxMenuImageSize) return fail("the menu image announces more than 16 MiB");

  std::string out(announced, '\0');
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail("the inflater could not start");
  zs.next_in = const_cast<Bytef*>(data + kMenuImageHeaderSize);
  zs.avail_in = static_cast<uInt>(size - kMenuImageHeaderSize);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  // Saved now because total_out goes on counting if the extra byte below is filled.
  std::size_t produced = zs.total_out;
  // One byte more of room tells whether the data holds more than announced.
  if (rc == Z_BUF_ERROR && zs.avail_out == 0) {
    unsigned char extra;
    zs.next_out = &extra;
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    if (zs.total_out > produced) {
      inflateEnd(&zs);
      return fail("the menu image inflates to more than its announced size");
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return fail("the menu image's data is damaged");
  if (produced != announced) return fail("the menu image inflates to a size other than announced");
  return out;
}

}  // namespace qv
