// What an installation adds beside the programs: the desktop icon is the
// program's own icon 128, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "platform/resource.h"
#include "tests/support/temp_dir.h"

namespace {

std::filesystem::path SourceRoot() {
  const char* data = std::getenv("ZQ_TEST_DATA");  // tests/data of the source tree
  return std::filesystem::path(data ? data : "tests/data").parent_path().parent_path();
}

TEST(PackagingTest, DesktopIconIsTheProgramIcon) {
  const std::span<const std::uint8_t> icon = platform::LoadIconPng();
  ASSERT_FALSE(icon.empty());
  const std::string png = zqtest::ReadFile((SourceRoot() / "packaging/icons/zq-upgrade.png").string());
  EXPECT_EQ(png, std::string(reinterpret_cast<const char*>(icon.data()), icon.size()))
      << "run packaging/icons/make-icons.sh and redraw packaging/icons/zq-upgrade.svg";
}

}  // namespace
