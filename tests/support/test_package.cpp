/*
 * Builds firmware images whose bytes follow from their position, so that each run gives the same
 * data, and swaps them in for the program's binary resources. Images are joined from header lines,
 * data records and an end record. ScopedImages puts back the module it replaced, so nested guards
 * must end in reverse order.
 */
#include "tests/support/test_package.h"

#include "res/module.h"
#include "res/resource_ids.h"
#include "sim/srecord.h"

namespace zqtest {
namespace {

// The S3 count byte is then 4 address + 76 data + 1 checksum = 81 (0x51).
constexpr std::size_t kDataBytesPerLine = 76;
constexpr std::uint32_t kLoadAddress = 0x08004000;
const std::string kEmptyHeaderLine = "S0030000FC\r\n";

std::string DataRecords(int count, const std::string& text) {
  std::string records;
  for (int line = 0; line < count; ++line) {
    std::vector<std::uint8_t> data(kDataBytesPerLine);
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::size_t at = line * kDataBytesPerLine + i;
      data[i] = at < text.size() ? static_cast<std::uint8_t>(text[at]) : static_cast<std::uint8_t>(at * 7);
    }
    records += sim::srecord::Make('3', kLoadAddress + line * kDataBytesPerLine, data) + "\r\n";
  }
  return records;
}

std::string EndRecord() { return sim::srecord::Make('7', kLoadAddress, {}) + "\r\n"; }

}  // namespace

std::string MainImage(int dataRecords) {
  return kPackageHeaderLine + kEmptyHeaderLine + DataRecords(dataRecords, {}) + EndRecord();
}

std::string BootLoaderImage(int dataRecords, const std::string& versionText) {
  return kEmptyHeaderLine + DataRecords(dataRecords, versionText) + EndRecord() + "\x1A";
}

std::string HipotImage(std::size_t digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string image(digits, '0');
  // The `i / 16` term shifts each row of 16 digits by one: the first starts 07E5, the second 18F6.
  for (std::size_t i = 0; i < digits; ++i) image[i] = kHex[(i * 7 + i / 16) % 16];
  return image;
}

std::string WithoutLineFeeds(std::string image) {
  std::erase(image, '\n');
  return image;
}

testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // If one string is the start of the other, this ends at the shorter length.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected; they part at byte " << at;
}

ScopedImages::ScopedImages(std::map<int, std::string> images) : m_images(std::move(images)) {
  // The entries point into `m_images`, not the moved-from parameter, so the map must stay
  // unchanged while installed.
  for (const auto& [id, bytes] : m_images) {
    m_binaries.push_back({id, res::kSrecFile, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}});
  }
  m_module = res::Module();
  m_module.binaries = m_binaries;
  m_previous = platform::InstallResources(&m_module);
}

ScopedImages::~ScopedImages() { platform::InstallResources(m_previous); }

}  // namespace zqtest
