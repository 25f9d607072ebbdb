// Whole-file reads and replacements for the small files the port library
// keeps or is given (the USB port file, the virtual printers' file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vxr {

// Largest file ReadWholeFile reads: the files the port library reads are
// far smaller.
constexpr std::size_t kMaxFileBytes = 64u << 20;

// The whole file; nullopt when it does not exist, is not a regular file (a
// FIFO is not waited for), is larger than kMaxFileBytes or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces (or creates) a file in one piece: the data goes to a new file in
// the same directory, which is flushed and then renamed over the old one, so
// that a reader sees either the old or the new contents. An existing file
// keeps its permission bits; a new one gets 0600. A path that names a
// symbolic link or anything but a regular file is refused. Returns false,
// leaving the old file as it was, on any failure.
bool ReplaceFile(const std::string& path, std::string_view data);

// Creates the directories above path that are missing (mode 0700); true when
// they all exist afterwards.
bool MakeParentDirectories(const std::string& path);

}  // namespace vxr
