// Test entry: the run-time on Qt's offscreen platform, so tests need no display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/panels/runtime.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  platform::InitRunTime(argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::CloseRunTime();
  return result;
}
