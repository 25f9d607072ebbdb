// What the menu-model harnesses share: texts loaded once in English, rule
// faults swallowed (the load goes on after a report, which is what is fuzzed).
#pragma once

#include "FuzzCheck.h"
#include "GlobalStrings.h"
#include "MenuModel.h"

#include <cstdlib>
#include <string>

namespace qvfuzz {

class NullReporter : public qv::IRuleFaultReporter {
 public:
  void ReportRuleFault(const std::string&, const std::string&) override {}
};

// The session's texts and ANSI code page from QV_FUZZ_LANG (a locale name such
// as zh_CN.UTF-8, which also selects code page 936), English when unset:
// whatever the environment says otherwise, so that runs reproduce anywhere.
inline void LoadSessionTexts() {
  const char* lang = std::getenv("QV_FUZZ_LANG");
  setenv("LANG", lang && *lang ? lang : "en_US.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  qv::LoadGlobalStrings("RESSTRING");
}

}  // namespace qvfuzz
