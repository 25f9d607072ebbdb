/*
 * Saves a variable's value on construction and puts it back on destruction.
 */
#include "ScopedEnv.h"

#include <cstdlib>

namespace qv::test {

namespace {
void Apply(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}
}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : m_strName(std::move(name)) {
  // Copied before Apply() changes the variable; if it was unset, m_strOld stays empty and the
  // destructor unsets it again.
  if (const char* old = std::getenv(m_strName.c_str())) m_strOld = old;
  Apply(m_strName, value);
}

ScopedEnv::~ScopedEnv() { Apply(m_strName, m_strOld); }

}  // namespace qv::test
