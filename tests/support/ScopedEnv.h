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
  std::string m_name;
  std::optional<std::string> m_old;
};

// The language of a test: LANG set to `lang`, and LC_ALL and LC_MESSAGES
// (which would win over it) removed, whatever the caller's locale is; all
// three restored afterwards.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const std::string& lang)
      : m_all("LC_ALL", std::nullopt), m_messages("LC_MESSAGES", std::nullopt), m_lang("LANG", lang) {}

 private:
  ScopedEnv m_all, m_messages, m_lang;
};

}  // namespace qv::test
