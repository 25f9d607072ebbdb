// The window tests run in one application object of the program's own kind
// on the offscreen platform, whatever display the caller has (test discovery
// runs the test programs without the tests' environment).
#pragma once

#include "UiSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::test {

// Runs every test of the program (after InitGoogleTest) in that application.
inline int RunOffscreenTests(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  args.insert(args.begin() + 1, {platformOption, platform});
  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  qv::ui::Application app(qtArgc, args.data());
  return RUN_ALL_TESTS();
}

}  // namespace qv::test
