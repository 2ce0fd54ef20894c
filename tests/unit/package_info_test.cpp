// The images as the program carries them, and `zq-upgrade --package-info`.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "package/sha256.h"
#include "platform/resource.h"
#include "res/module.h"
#include "res/resource_ids.h"
#include "tests/unit/package_process.h"

namespace {

// The order matters too: --package-info must print its lines in this order.
constexpr int kPackageImages[] = {130, 131, 132, 134, 136};

// The permissions ("r-xp", ...) of the mapping of this process that holds `address`.
std::string MappingPermissions(const void* address) {
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::string permissions;
    // A line starts like "7f10-7f20 r--p", with hex numbers without 0x; `dash` takes up the
    // character between them.
    fields >> std::hex >> begin >> dash >> end >> permissions;
    // The end address is the first one behind the mapping, so it is not part of it. If no line
    // fits, the empty result fails the caller's check for four characters.
    if (target >= begin && target < end) return permissions;
  }
  return {};
}

TEST(PackageImagesTest, LinkedInReadOnlyAndFoundByNumberAndType) {
  for (const int id : kPackageImages) {
    SCOPED_TRACE(id);
    const auto image = platform::FindResource(id, res::kSrecFile);
    // A build with other firmware may lack some images, the demonstration package none. The main
    // image is asked for again after the loop, as it may not be missing anywhere.
    if (!image) {
      EXPECT_FALSE(res::PackageIsDemonstration()) << "the demonstration package has every image";
      continue;
    }
    ASSERT_FALSE(image->empty());
    const std::string permissions = MappingPermissions(image->data());
    ASSERT_EQ(permissions.size(), 4u);
    // The four characters stand for read, write, execute and private or shared, so index 1 is the
    // write permission.
    EXPECT_EQ(permissions[1], '-') << "the image is writable: " << permissions;
    // The same number under another type must not be found.
    EXPECT_FALSE(platform::FindResource(id, "RCDATA"));
  }
  EXPECT_TRUE(platform::FindResource(res::IDR_MAIN_IMAGE, res::kSrecFile)) << "the main image is in every build";
}

TEST(PackageInfoTest, PrintsVersionMasksBootBuildAndEachImageWithoutADisplay) {
  // The display variables are taken out of the child's environment, so the option has to answer
  // before anything needs a window.
  const zqtest::ProgramResult result =
      zqtest::RunProgram(zqtest::BuildProgram("zq-upgrade"), {"--package-info"},
                         zqtest::EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;

  // The expected lines are computed from the images linked into this test, which therefore has to
  // carry the same package as the program it runs.
  std::string images;
  for (const int id : kPackageImages) {
    if (const auto image = platform::FindResource(id, res::kSrecFile)) {
      images += "Resource " + std::to_string(id) + ": " + std::to_string(image->size()) + " bytes, SHA-256 " +
                package::ToHex(package::Sha256(*image)) + "\n";
    } else {
      images += "Resource " + std::to_string(id) + ": not in this build\n";
    }
  }
  // The build's own folder is writable: its settings file is beside it.
  const std::string settings =
      "Settings file: " +
      (std::filesystem::path(zqtest::BuildProgram("zq-upgrade")).parent_path() / "ZQ.ini").string() + "\n";
  if (res::PackageIsDemonstration()) {
    EXPECT_EQ(result.out,
              "Package version: 2.21.369\n"
              "Valid for serial numbers: *********\n"
              "Boot loader build: 14\n" +
                  images + settings);
  } else {
    // With other firmware the version and masks are not known here, so only the end of the output
    // is compared.
    EXPECT_TRUE(result.out.ends_with(images + settings)) << result.out;
  }
}

}  // namespace
