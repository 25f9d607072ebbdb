/*
 * Wraps getenv and copies the value, so later environment changes do not reach it.
 */
#include "base/Environment.h"

#include <cstdlib>

namespace qv {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace qv
