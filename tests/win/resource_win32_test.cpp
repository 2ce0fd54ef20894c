// The Windows executable's own resources against the data they are written
// from: every string of res/strings.cpp (compiled into this test program),
// every firmware image of the package folder, icon 128 at every size and the
// manifest, as the program finds them through FindResource and the string
// table.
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

TEST(ExecutableResourcesTest, IconHoldsEverySizeAndTheManifestAsksForStylesAndDpiAwareness) {
  // The icon group: a directory of one entry per image (14 bytes each), the
  // images by their ids, each the PNG of its size as it stands.
  const auto group = platform::FindExecutableResource(res::IDR_MAINFRAME, "#14");  // RT_GROUP_ICON
  ASSERT_TRUE(group);
  const std::span<const res::IconImage> images = res::IconImages();
  ASSERT_EQ(group->size(), 6u + 14u * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::size_t entry = 6 + 14 * i;
    EXPECT_EQ((*group)[entry] == 0 ? 256 : (*group)[entry], images[i].size);
    const int imageId = (*group)[entry + 12] | (*group)[entry + 13] << 8;
    const auto image = platform::FindExecutableResource(imageId, "#3");  // RT_ICON
    ASSERT_TRUE(image) << images[i].size;
    EXPECT_EQ(Bytes(*image), Bytes(images[i].png)) << images[i].size;
  }
  EXPECT_EQ(Bytes(images[2].png), Bytes(res::IconPng())) << "the 32x32 image is icon 128 of both systems";
  for (const int size : {16, 24, 32, 48, 256}) {
    const HANDLE icon = ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(res::IDR_MAINFRAME), IMAGE_ICON,
                                     size, size, LR_DEFAULTCOLOR);
    EXPECT_TRUE(icon) << size;
    if (icon) ::DestroyIcon(static_cast<HICON>(icon));
  }

  const auto manifest = platform::FindExecutableResource(1, "#24");  // RT_MANIFEST
  ASSERT_TRUE(manifest);
  const std::string text = Bytes(*manifest);
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(text.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
}

}  // namespace
