// The program's one way of reading its environment.
#pragma once

#include <optional>
#include <string>

namespace qv {

// The value of an environment variable; nullopt when it is unset or empty:
// everywhere in this program an empty variable counts as unset.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace qv
