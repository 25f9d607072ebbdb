// The window tests run in one application object of the program's own kind
// on the offscreen platform; each test gives it its recording front end.
#include "UiSupport.h"

#include <gtest/gtest.h>

#include <vector>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The offscreen platform whatever display the caller has (test discovery
  // runs this program without the tests' environment).
  std::vector<char*> args(argv, argv + argc);
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  args.insert(args.begin() + 1, {platformOption, platform});
  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  qv::ui::Application app(qtArgc, args.data());
  return RUN_ALL_TESTS();
}
