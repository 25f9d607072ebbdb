// The compressed menu image a printer keeps: "QV", version 01 00, the size S of
// the menu file (4 bytes, least significant first), 8 reserved bytes, then the
// menu file compressed in the zlib format.
#pragma once

#include "base/HexText.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

constexpr std::size_t kMenuImageHeaderSize = 16;
// Largest menu file an image may announce.
constexpr std::uint32_t kMaxMenuImageSize = 16u * 1024 * 1024;

// Builds an image of a menu file.
Bytes PackMenuImage(std::string_view menu);

// The menu file of an image. nullopt (with the reason in *error) when the
// image is shorter than its header, lacks the magic, announces more than
// kMaxMenuImageSize bytes, or does not inflate to exactly the announced size.
std::optional<std::string> UnpackMenuImage(const std::uint8_t* data, std::size_t size,
                                           std::string* error = nullptr);

}  // namespace qv
