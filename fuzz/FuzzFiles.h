// What the file harnesses share: one scratch directory per process, removed
// at exit, and the input written there as the file under test.
#pragma once

#include "FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvfuzz {

// The scratch directory of this process, removed at exit, in $TMPDIR, else
// in /dev/shm where there is one (files written there are not flushed to a
// disk, which would slow every run down to a few dozen inputs a second), else
// in /tmp.
inline const std::string& ScratchDir() {
  struct Dir {
    std::string path;
    Dir() {
      const char* tmp = std::getenv("TMPDIR");
      for (const char* base : {tmp && *tmp ? tmp : "/dev/shm", "/tmp"}) {
        path = std::string(base) + "/qvfuzz-XXXXXX";
        if (::mkdtemp(path.data()) != nullptr) return;
      }
      QV_FUZZ_CHECK(!"no scratch directory");
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

// Replaces the scratch file `name` with the bytes; its path.
inline std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  QV_FUZZ_CHECK(out.good());
  return path;
}

inline void RemoveScratchFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(ScratchDir() + "/" + name, ec);
}

// The session's ANSI code page from QV_FUZZ_LANG (zh_CN.UTF-8 gives 936),
// English when unset, whatever the environment says otherwise.
inline void SetSessionLocale() {
  const char* lang = std::getenv("QV_FUZZ_LANG");
  setenv("LANG", lang && *lang ? lang : "en_US.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
}

}  // namespace qvfuzz
