// The one place where the port library reads its environment.
#pragma once

#include <string>

namespace vxr {

// The value of environment variable `name`; empty when it is unset or set to
// nothing, which the port library takes alike.
std::string EnvironmentValue(const char* name);

}  // namespace vxr
