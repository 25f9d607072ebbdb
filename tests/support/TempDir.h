// The tests' one temporary directory: made fresh (mode 0700) for the life of
// an object and removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

namespace qv::test {

class TempDir {
 public:
  // A new directory "<prefix>.XXXXXX" under TMPDIR, or under /tmp when TMPDIR
  // is unset or so long that a socket path inside would not fit (a Unix
  // socket's path has at most 107 bytes). Throws std::runtime_error when it
  // cannot be made.
  explicit TempDir(std::string_view prefix = "qv-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  // The path of a file (or folder) inside the directory.
  std::string File(std::string_view name) const;
  // Writes `bytes` into File(name), making the folders on the way; returns
  // the file's path. Throws std::runtime_error when the file cannot be written.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string m_path;
};

}  // namespace qv::test
