// A check for the harnesses: abort, so that the fuzzer keeps the input and
// the corpus replay fails.
#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant of the code under test that must hold.
#define QV_FUZZ_CHECK(cond)                                                        \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

