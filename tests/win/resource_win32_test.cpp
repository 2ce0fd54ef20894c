// The Windows executable's own resources against the data they are written
// from: every string of res/strings.cpp (compiled into this test program),
// every firmware image of the package folder, icon 128 and the manifest, as
// the program finds them through FindResource and the string table.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/resource.h"
#include "res/module.h"
#include "res/resource_ids.h"

namespace {

std::string Bytes(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ExecutableResourcesTest, StringTableHoldsEveryStringByteForByte) {
  std::map<int, std::string> source, executable;
  for (const auto& entry : res::StringTable()) source.emplace(entry.id, entry.text);
  for (const auto& entry : platform::ExecutableStringTable()) executable.emplace(entry.id, entry.text);
  EXPECT_EQ(executable, source);
  EXPECT_EQ(executable.size(), platform::ExecutableStringTable().size()) << "each id once";
}

TEST(ExecutableResourcesTest, PackageImagesAreTheCheckedFiles) {
  const struct {
    int id;
    const char* file;
  } kImages[] = {{130, "130.srec"}, {131, "131.srec"}, {132, "132.txt"}, {134, "134.hex"}, {136, "136.hex"}};
  for (const auto& image : kImages) {
    // A firmware folder (ZQ_FIRMWARE_DIR) may leave an image out, and then
    // the executable has no such resource.
    const std::string expected = FileBytes(std::string(ZQ_PACKAGE_DIR) + "/" + image.file);
    const auto bytes = platform::FindExecutableResource(image.id, res::kSrecFile);
    ASSERT_EQ(bytes.has_value(), !expected.empty()) << "resource " << image.id;
    if (bytes) {
      EXPECT_EQ(Bytes(*bytes), expected) << "resource " << image.id;
    }
  }
  EXPECT_FALSE(platform::FindExecutableResource(133, res::kSrecFile));
  EXPECT_FALSE(platform::FindExecutableResource(130, "OTHER_TYPE"));
}

TEST(ExecutableResourcesTest, IconIsThePngAndTheManifestAsksForCommonControlsSix) {
  const auto group = platform::FindExecutableResource(res::IDR_MAINFRAME, "#14");  // RT_GROUP_ICON
  ASSERT_TRUE(group);
  ASSERT_EQ(group->size(), 6u + 14u) << "one image";
  const int imageId = (*group)[6 + 12] | (*group)[6 + 13] << 8;
  const auto image = platform::FindExecutableResource(imageId, "#3");  // RT_ICON
  ASSERT_TRUE(image);
  EXPECT_EQ(Bytes(*image), Bytes(res::IconPng()));
  EXPECT_TRUE(::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(res::IDR_MAINFRAME)));

  const auto manifest = platform::FindExecutableResource(1, "#24");  // RT_MANIFEST
  ASSERT_TRUE(manifest);
  const std::string text = Bytes(*manifest);
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
}

}  // namespace
