// An environment variable set (or removed) for the life of an object, and
// restored to what it was afterwards.
#pragma once

#include <optional>
#include <string>

namespace qv::test {

class ScopedEnv {
 public:
  // value nullopt removes the variable for the scope.
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_strName;
  std::optional<std::string> m_strOld;
};

}  // namespace qv::test
