// The window tests run in one QApplication on the offscreen platform, with
// the windows' services (exchange waiter, message boxes) installed as the
// program installs them; each test puts its recording sink in place.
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
  qv::ui::TQvApplication app(qtArgc, args.data());
  qv::ui::InstallWindowServices();
  const int status = RUN_ALL_TESTS();
  qv::ui::RemoveWindowServices();
  return status;
}
