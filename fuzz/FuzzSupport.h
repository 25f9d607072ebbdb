// What the menu-model harnesses share: texts loaded once in English, rule
// faults swallowed (the load goes on after a report, which is what is fuzzed).
#pragma once

#include "FuzzCheck.h"
#include "GlobalStrings.h"
#include "TSchemeOptions2.h"

#include <cstdlib>
#include <string>

namespace qvfuzz {

class TNullReporter : public qv::IRuleFaultReporter {
 public:
  void ReportRuleFault(const std::string&, const std::string&) override {}
};

// The session's texts in English whatever the environment says, so that runs
// reproduce on any machine.
inline void LoadEnglishTexts() {
  setenv("LANG", "en_US.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  qv::LoadGlobalStrings("RESSTRING");
}

}  // namespace qvfuzz
