// Small file helpers shared by the layers that keep files on disk, the port
// library among them: whole-file reads, files replaced in one piece, and
// lock files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Largest file ReadWholeFile reads unless told otherwise; the files of this
// program (menus, profiles, the port files) are far smaller.
constexpr std::size_t kMaxFileBytes = 64u << 20;

// The whole file; nullopt when it does not exist, is not a regular file (a
// FIFO is not waited for), is larger than maxBytes or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes = kMaxFileBytes);

// Replaces (or creates) a file in one piece: the data goes to a new file in
// the same directory, which is flushed and then renamed over the old one, so
// a reader sees either the old or the new contents, never a mix. An existing
// file keeps its permission bits; a new one gets 0600. A path that names a
// symbolic link is refused. Returns false (and leaves the old file) on any
// failure.
bool WriteFileAtomically(const std::string& path, std::string_view data);

bool FileExists(const std::string& path);  // a regular file (not a directory)

// Creates the directories above path that are missing (mode 0700); true when
// they all exist afterwards.
bool MakeParentDirectories(const std::string& path);

// An exclusive lock on a lock file, held for the life of the object: flock
// on the file at lockPath, which is created (mode 0600) when missing and
// never removed. It excludes other processes and, since each object opens the
// file anew, other threads and other objects of this process too. The
// constructor waits for the lock; Locked() is false when the lock file could
// not be opened (a directory or a symbolic link in its place, no right to
// create it) or locked.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Locked() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace qv
