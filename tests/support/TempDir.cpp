/*
 * Makes a uniquely named directory, writes files into it on request and removes the whole tree on
 * destruction.
 */
#include "TempDir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qv::test {

namespace {

// Room left in a socket path for the names the tests put inside.
constexpr std::size_t kLongestBase = 60;

std::string BaseDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR of 60 characters or more is passed over for /tmp, since a Unix socket path has room
  // for only about 100.
  if (tmp && *tmp && std::strlen(tmp) < kLongestBase) return tmp;
  return "/tmp";
}

}  // namespace

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = BaseDirectory() + "/" + std::string(prefix) + ".XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::File(std::string_view name) const { return m_path + "/" + std::string(name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = File(name);
  std::error_code ignored;
  // Lets name contain subdirectories, as in a/b/c.txt; a failure here shows up as the failed write
  // below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace qv::test
