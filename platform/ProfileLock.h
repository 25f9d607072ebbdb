// Changing a profile file as one step against other processes and threads.
#pragma once

#include "ProfileFile.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

using ProfileKeyValues = std::vector<std::pair<std::string, std::string>>;

// Reads the file at `path` (nullptr when there is none), asks `change` for the
// keys of `section` to write, and writes them, all under an exclusive lock on
// "<path>.lock" (flock: the file itself is replaced on every write), so that
// two processes updating the same file never lose each other's change.
// False when the lock or the write failed.
bool UpdateProfileStringsLocked(const std::string& path, std::string_view section,
                                const std::function<ProfileKeyValues(const TProfileFile* current)>& change);

}  // namespace qv
