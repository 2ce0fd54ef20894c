// Test main: an offscreen toolkit application and the program's resources,
// as start-up would install them, and the watchdog that bounds every test
// (--zq-test-limit=SECONDS, or ZQ_TEST_LIMIT in the environment).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "platform/app.h"
#include "platform/resource.h"
#include "res/module.h"
#include "tests/support/watchdog.h"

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

// The bound of each test, in seconds: CTest passes one near the tests' need.
std::chrono::seconds TestLimit(int argc, char** argv) {
  long seconds = 60;
  constexpr std::string_view kFlag = "--zq-test-limit=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.substr(0, kFlag.size()) == kFlag) seconds = std::atol(argv[i] + kFlag.size());
  }
  if (const char* given = std::getenv("ZQ_TEST_LIMIT")) seconds = std::atol(given);
  return std::chrono::seconds(seconds > 0 ? seconds : 60);
}

}  // namespace

int main(int argc, char** argv) {
  SetDefault("QT_QPA_PLATFORM", "offscreen");
  SetDefault("ZQ_BUILD_BIN", ZQ_DEFAULT_BUILD_BIN);
  SetDefault("ZQ_TEST_DATA", ZQ_DEFAULT_TEST_DATA);
  testing::InitGoogleTest(&argc, argv);
  zqtest::InstallWatchdog(TestLimit(argc, argv));
  platform::EnsureToolkit(argc, argv);
  platform::InstallResources(&res::Module());
  const int status = RUN_ALL_TESTS();
  zqtest::StopWatchdog();
  return status;
}
