// Helpers for the menu model tests: menus written to temporary files, texts
// loaded for a chosen language, rule faults collected.
#pragma once

#include "GlobalStrings.h"
#include "ScopedEnv.h"
#include "TSchemeOptions2.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qvtest {

// The language of a test (or of part of one) with the program's texts
// loaded for it; the caller's locale is back afterwards.
class TUseLanguage {
 public:
  explicit TUseLanguage(const char* lang) : m_Language(lang) { qv::LoadGlobalStrings("RESSTRING"); }

 private:
  qv::test::ScopedLanguage m_Language;
};

class TFaults : public qv::IRuleFaultReporter {
 public:
  void ReportRuleFault(const std::string& caption, const std::string& text) override {
    captions.push_back(caption);
    texts.push_back(text);
  }
  std::vector<std::string> captions, texts;
};

// A menu file in a temporary directory that is removed afterwards.
class TMenuFile {
 public:
  explicit TMenuFile(const std::string& contents) : path_(dir_.Write("menu.Dat", contents)) {}
  const std::string& path() const { return path_; }

 private:
  qv::test::TempDir dir_{"qv-menu"};
  std::string path_;
};

// A model loaded from menu text (global settings and items from one file).
struct TLoaded {
  explicit TLoaded(const std::string& contents) : file(contents) {
    model.SetFaultReporter(&faults);
    model.LoadAllFromFile(file.path());
  }
  TMenuFile file;
  TFaults faults;
  qv::TSchemeOptions2 model;
};

}  // namespace qvtest
