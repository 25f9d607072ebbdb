// The table of resources that the build embeds in the program. The table
// itself is generated at build time by embed_resource (see CMakeLists.txt);
// nothing but FindEmbeddedResource should read it.
#pragma once

#include <cstddef>

namespace qv::embedded {

// One named resource. The table is constant-initialised (no constructor runs),
// so it can be read from any static initialiser.
struct EmbeddedResource {
  const char* Name;           // as given to the build, compared without regard to case
  const unsigned char* Data;  // Size bytes
  std::size_t Size;
};

extern const EmbeddedResource kResources[];
extern const std::size_t kResourceCount;

}  // namespace qv::embedded
