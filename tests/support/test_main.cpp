// Test main: an offscreen toolkit application and the program's resources,
// as start-up would install them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/app.h"
#include "platform/resource.h"
#include "res/module.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZQ_BUILD_BIN", ZQ_DEFAULT_BUILD_BIN, 0);
  setenv("ZQ_TEST_DATA", ZQ_DEFAULT_TEST_DATA, 0);
  testing::InitGoogleTest(&argc, argv);
  platform::EnsureToolkit(argc, argv);
  platform::InstallResources(&res::Module());
  return RUN_ALL_TESTS();
}
