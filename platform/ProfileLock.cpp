#include "ProfileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace qv {
namespace {

// flock locks belong to the open file description: a second descriptor of the
// same process waits like another process would.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600)) {
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd;
};

}  // namespace

bool UpdateProfileStringsLocked(const std::string& path, std::string_view section,
                                const std::function<ProfileKeyValues(const TProfileFile* current)>& change) {
  FileLock lock(path + ".lock");
  if (!lock.held()) return false;
  const auto current = TProfileFile::Load(path);
  return WriteProfileStrings(path, section, change(current ? &*current : nullptr));
}

}  // namespace qv
