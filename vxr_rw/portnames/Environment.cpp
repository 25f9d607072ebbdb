/*
 * Copies a variable's value, turning getenv's null into an empty string.
 */
#include "Environment.h"

#include <cstdlib>

namespace vxr {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace vxr
