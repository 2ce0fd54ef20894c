// The package header: version and masks from the header records at the start
// of the main image, the boot loader build from resource 132.
#include "package/package_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/zq_upgrade_app.h"
#include "platform/resource.h"
#include "res/module.h"
#include "res/resource_ids.h"

namespace {

// Version 2.21.369, mask "*********".
constexpr const char* kHeader = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1\r\n";
// Version 3.22.512, mask "ABCDEFGHI".
constexpr const char* kSecondHeader = "S012000003160200414243444546474849000065\r\n";
// Mask "ABCDE", then a code 0, then "GHI".
constexpr const char* kMaskEndsAtPosition5 = "S01200000215017141424344450047484900003D\r\n";
// The package header line with a bare line feed: one character short.
constexpr const char* kHeaderWithBareLineFeed = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1\n";
// A valid S0 record without data: the count 03 covers the two address bytes and the checksum. It
// begins like a package header but has neither version nor mask.
constexpr const char* kEmptyHeader = "S0030000FC\r\n";
// An S3 record: the count 0D is 13, for four address bytes, eight data bytes and the checksum.
constexpr const char* kData = "S30D000100000102030405060708CD\r\n";
constexpr const char* kEnd = "S70500010000F9\r\n";

// A resource module holding only the package resources a test gives.
class PackageHeaderTest : public testing::Test {
 protected:
  // The installed module is a member of this object, so the earlier one must be back before the
  // members go; otherwise later lookups would use a destroyed module. Without a call of Install
  // there is nothing to put back.
  ~PackageHeaderTest() override {
    if (m_installed) platform::InstallResources(m_previous);
  }

  // std::nullopt leaves the resource out, an empty string makes one without content; the tests
  // need both. May be called again within a test, as the loops do.
  void Install(std::optional<std::string> mainImage, std::optional<std::string> bootBuild) {
    // The texts move into the members first, because the entries made below point into them and
    // not into the arguments, which end with this call.
    m_mainImage = std::move(mainImage);
    m_bootBuild = std::move(bootBuild);
    m_binaries.clear();
    if (m_mainImage) m_binaries.push_back({res::IDR_MAIN_IMAGE, res::kSrecFile, Bytes(*m_mainImage)});
    if (m_bootBuild) m_binaries.push_back({res::IDR_BOOT_BUILD, res::kSrecFile, Bytes(*m_bootBuild)});
    m_module.binaries = m_binaries;
    const platform::ResourceModule* replaced = platform::InstallResources(&m_module);
    // Only the first call sees the module from before the test. A second one gets back &m_module,
    // and keeping that would make the destructor install the fixture's own module again.
    if (!m_installed) m_previous = replaced;
    m_installed = true;
  }

  // A view, not a copy: the string must live, unchanged, as long as the view is used.
  static std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  static std::string Version(const CZQUpgradeApp& app) {
    return std::to_string(app.m_nPkgMajor) + "." + std::to_string(app.m_nPkgMinor) + "." +
           std::to_string(app.m_nPkgBuild);
  }

  // ReadPackageHeader is given no object; its results are looked for in the app constructed last.
  // That is this one, unless a test makes its own.
  CZQUpgradeApp m_app;

 private:
  std::optional<std::string> m_mainImage;
  std::optional<std::string> m_bootBuild;
  std::vector<platform::BinaryResource> m_binaries;
  platform::ResourceModule m_module{};
  const platform::ResourceModule* m_previous = nullptr;
  // A separate flag, because nullptr in m_previous could also mean that no module was installed
  // before.
  bool m_installed = false;
};

// Install is not called here, so this reads the package built into the test program. The numbers
// hold for the demonstration package alone, hence the skip.
TEST_F(PackageHeaderTest, PackagedImageYieldsItsVersionMaskAndBootBuild) {
  if (!res::PackageIsDemonstration()) GTEST_SKIP() << "the build embeds firmware from ZQ_FIRMWARE_DIR";
  ReadPackageHeader();
  EXPECT_EQ(m_app.m_nPkgMajor, 2);
  EXPECT_EQ(m_app.m_nPkgMinor, 21);
  EXPECT_EQ(m_app.m_nPkgBuild, 369);
  EXPECT_EQ(m_app.m_saSerialMasks, std::vector<std::string>{"*********"});
  EXPECT_EQ(m_app.m_nPkgBootBuild, 14u);
}

TEST_F(PackageHeaderTest, HeaderRecordsAtTheStartOfTheMainImage) {
  const std::string body = std::string(kData) + kEnd;
  // The version comes from the first header record, the masks from each one: the 3.22.512 of the
  // second header does not show up. Other S0 records and empty lines are passed over, while the
  // first data record ends the search, so a header behind it is not found.
  const struct {
    const char* name;
    std::string mainImage;
    std::string version;
    std::vector<std::string> masks;
  } cases[] = {
      {"two header records", std::string(kHeader) + kSecondHeader + body, "2.21.369", {"*********", "ABCDEFGHI"}},
      {"code 0 at mask position 5", std::string(kMaskEndsAtPosition5) + body, "2.21.369", {"ABCDE"}},
      {"header ended by a bare line feed", std::string(kHeaderWithBareLineFeed) + body, "0.0.0", {}},
      {"first line an S3 record", std::string(kData) + kHeader + kEnd, "0.0.0", {}},
      {"other S0 line between two header records",
       std::string(kHeader) + kEmptyHeader + kSecondHeader + body,
       "2.21.369",
       {"*********", "ABCDEFGHI"}},
      {"empty lines skipped",
       std::string("\n\n") + kHeader + "\n" + kSecondHeader + body,
       "2.21.369",
       {"*********", "ABCDEFGHI"}},
      {"text ends at a NUL byte", std::string(kHeader) + '\0' + kSecondHeader + body, "2.21.369", {"*********"}},
      {"header record after the data", std::string(kEmptyHeader) + kData + kHeader + kEnd, "0.0.0", {}},
      {"empty image", "", "0.0.0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case starts at 0.0.0 without masks, so nothing read in the case before
    // can pass for a result.
    CZQUpgradeApp app;
    Install(c.mainImage, "14");
    ReadPackageHeader();
    EXPECT_EQ(Version(app), c.version);
    EXPECT_EQ(app.m_saSerialMasks, c.masks);
  }
}

TEST_F(PackageHeaderTest, MissingMainImageLeavesTheStartValues) {
  Install(std::nullopt, "14");
  ReadPackageHeader();
  EXPECT_EQ(m_app.m_nPkgMajor, 0);
  EXPECT_TRUE(m_app.m_saSerialMasks.empty());
  // The boot build has a resource of its own and is read even when the main image is missing.
  EXPECT_EQ(m_app.m_nPkgBootBuild, 14u);
}

TEST_F(PackageHeaderTest, BootBuildIsTheDecimalValueOfResource132) {
  constexpr std::uint32_t kEarlier = 7;
  // In "15\0009" the escape takes three octal digits, so the text is 1, 5, NUL, 9, and reading
  // ends at the NUL. 4294967295 is the largest 32-bit value and is kept; one more gives 0, not the
  // limit.
  const struct {
    std::optional<std::string> bootBuild;
    std::uint32_t expected;
  } cases[] = {
      {std::nullopt, kEarlier},  // missing: unchanged
      {"14", 14},
      {"  +27x", 27},
      {"build 14", 0},  // not a number
      {"", 0},
      {std::string("15\0009", 4), 15},
      {"-5", 0},          // no build is negative
      {"4294967296", 0},  // beyond 32 bits
      {"4294967295", 4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bootBuild.value_or("(missing)"));
    CZQUpgradeApp app;
    // The start value 7 tells a missing resource, which changes nothing, from an unreadable one,
    // which gives 0.
    app.m_nPkgBootBuild = kEarlier;
    Install(std::string(kHeader) + kData + kEnd, c.bootBuild);
    ReadPackageHeader();
    EXPECT_EQ(app.m_nPkgBootBuild, c.expected);
  }
}

}  // namespace
