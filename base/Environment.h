// The one way the program and the port library read their environment.
#pragma once

#include <optional>
#include <string>

namespace qv {

// The value of an environment variable; nullopt when it is unset or empty:
// everywhere in the program and the port library an empty variable counts
// as unset.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace qv
