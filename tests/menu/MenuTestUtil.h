// Helpers for the menu model tests: menus written to temporary files, texts
// loaded for a chosen language, rule faults collected.
#pragma once

#include "GlobalStrings.h"
#include "ScopedEnv.h"
#include "MenuModel.h"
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
class UseLanguage {
 public:
  explicit UseLanguage(const char* lang) : m_language(lang) { qv::LoadGlobalStrings("RESSTRING"); }

 private:
  qv::test::ScopedLanguage m_language;
};

class Faults : public qv::IRuleFaultReporter {
 public:
  void ReportRuleFault(const std::string& caption, const std::string& text) override {
    captions.push_back(caption);
    texts.push_back(text);
  }
  std::vector<std::string> captions, texts;
};

// A menu file in a temporary directory that is removed afterwards.
class MenuFile {
 public:
  explicit MenuFile(const std::string& contents) : path_(dir_.Write("menu.Dat", contents)) {}
  const std::string& path() const { return path_; }

 private:
  qv::test::TempDir dir_{"qv-menu"};
  std::string path_;
};

// A model loaded from menu text (global settings and items from one file).
struct Loaded {
  explicit Loaded(const std::string& contents) : file(contents) {
    model.SetFaultReporter(&faults);
    model.LoadAllFromFile(file.path());
  }
  MenuFile file;
  Faults faults;
  qv::MenuModel model;
};

}  // namespace qvtest
