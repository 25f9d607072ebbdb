// Tests that only root can run (they make files of another user). A
// developer who is not root skips them; CI runs as root, so there the same
// skip would hide a test that must run, and fails instead.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qv::test {

// True in CI (.ci/run is started with CI=true).
inline bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace qv::test

// In a test body: returns from it, skipped or failed, unless the process is
// root. `why` says what root is needed for.
#define QV_SKIP_UNLESS_ROOT(why)                                                   \
  do {                                                                             \
    if (::geteuid() == 0) break;                                                   \
    if (::qv::test::InContinuousIntegration())                                     \
      FAIL() << "CI runs as root, this test does not: it needs root " << why;      \
    GTEST_SKIP() << "needs root " << why;                                          \
  } while (false)
