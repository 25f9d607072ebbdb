/*
 * Reads and replaces whole files with POSIX calls, reporting failure only through the return
 * value. ReplaceFile makes its temporary file beside the target, so MakeParentDirectories has to
 * run first where the directory may be missing. No lock is taken here: callers that read, change
 * and replace a file must serialise themselves.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace vxr {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Opened without waiting, so that a FIFO or a device in its place cannot
  // hold the caller; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || data.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {  // or it grew
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

bool ReplaceFile(const std::string& path, std::string_view data) {
  if (path.empty()) return false;
  mode_t mode = 0600;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;  // a symbolic link among others
    mode = st.st_mode & 07777;
  }
  std::string tmp = path + ".XXXXXX";
  // mkstemp writes the chosen name into tmp, which rename and unlink use below.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  const char* p = data.data();
  std::size_t left = data.size();
  while (ok && left > 0) {
    // write may take fewer bytes than asked, hence the moving pointer and count.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that a crash cannot leave the final name on unwritten data.
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even after an earlier failure.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool MakeParentDirectories(const std::string& path) {
  // Starting at 1 skips the root slash: "/a/b/f" makes "/a", then "/a/b", and leaves "f" alone.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace vxr
