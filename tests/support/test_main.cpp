// Test main: an offscreen toolkit application and the program's resources,
// as start-up would install them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/app.h"
#include "platform/resource.h"
#include "res/module.h"

namespace {

// Sets an environment variable that the environment does not set already.
void SetDefault(const char* name, const char* value) {
  if (std::getenv(name)) return;
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  SetDefault("QT_QPA_PLATFORM", "offscreen");
  SetDefault("ZQ_BUILD_BIN", ZQ_DEFAULT_BUILD_BIN);
  SetDefault("ZQ_TEST_DATA", ZQ_DEFAULT_TEST_DATA);
  testing::InitGoogleTest(&argc, argv);
  platform::EnsureToolkit(argc, argv);
  platform::InstallResources(&res::Module());
  return RUN_ALL_TESTS();
}
