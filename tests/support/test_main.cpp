// Test main: an offscreen toolkit application and the program's resources,
// as start-up would install them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/app.h"
#include "platform/resource.h"
#include "res/module.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  platform::EnsureToolkit(argc, argv);
  platform::InstallResources(&res::Module());
  return RUN_ALL_TESTS();
}
