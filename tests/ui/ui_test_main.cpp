// The window tests run in one QApplication on the offscreen platform, with
// the windows' services (exchange waiter, message boxes) installed as the
// program installs them; each test puts its recording sink in place.
#include "UiSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qv::ui::TQvApplication app(argc, argv);
  qv::ui::InstallWindowServices();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  qv::ui::RemoveWindowServices();
  return status;
}
