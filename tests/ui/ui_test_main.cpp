// Each window test gives the application its recording front end.
#include "OffscreenTests.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return qv::test::RunOffscreenTests(argc, argv);
}
