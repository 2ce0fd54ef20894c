#include "tools/package_generator.h"

#include <cstdint>
#include <vector>

#include "tools/package_files.h"
#include "tools/srecord.h"

namespace tools {
namespace {

// Version 2.21.369, mask "*********": the header that the demonstration
// package has always carried.
constexpr std::string_view kHeaderLine = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1";
// The empty header record that opens every image.
constexpr std::string_view kEmptyHeaderLine = "S0030000FC";
constexpr char kBootImageEnd = 0x1A;

constexpr std::size_t kDataBytesPerRecord = 76;  // byte count 0x51

// Sizes chosen to match a real package: about 1.5 MB of main image text, a
// boot loader of about 45 KB, and the two Hipot images' digit counts.
constexpr std::uint32_t kMainImageAddress = 0x00010000;
constexpr std::size_t kMainImageBytes = 680000;
constexpr std::uint32_t kBootImageAddress = 0x00000000;
constexpr std::size_t kBootImageBytes = 20000;
constexpr std::size_t kHipotVariant1Digits = 63664;
constexpr std::size_t kHipotOtherDigits = 96896;
constexpr std::string_view kBootBuild = "14";

// A fixed linear congruential sequence: firmware-like bytes that differ from
// one another and are the same in every build.
class ByteSequence {
 public:
  explicit ByteSequence(std::uint32_t seed) : m_state(seed) {}
  std::uint8_t Next() {
    m_state = m_state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(m_state >> 24);
  }

 private:
  std::uint32_t m_state;
};

void AppendLine(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

// Data records over consecutive addresses from `address`, then the end record
// that names `address` as the start address.
void AppendImage(std::string& text, std::uint32_t address, std::size_t byteCount, ByteSequence& bytes) {
  std::vector<std::uint8_t> data;
  for (std::size_t offset = 0; offset < byteCount; offset += kDataBytesPerRecord) {
    data.clear();
    for (std::size_t i = offset; i < byteCount && i < offset + kDataBytesPerRecord; ++i) data.push_back(bytes.Next());
    AppendLine(text, FormatRecord('3', address + static_cast<std::uint32_t>(offset), data));
  }
  AppendLine(text, FormatRecord('7', address, {}));
}

std::string HexDigits(std::size_t digitCount, ByteSequence& bytes) {
  std::string text;
  text.reserve(digitCount);
  for (std::size_t i = 0; i < digitCount / 2; ++i) AppendHexByte(text, bytes.Next());
  return text;
}

}  // namespace

std::vector<PackageFile> GenerateDemonstrationPackage() {
  std::string mainImage;
  ByteSequence mainBytes(0x5A510130);
  AppendLine(mainImage, kHeaderLine);
  AppendLine(mainImage, kEmptyHeaderLine);
  AppendImage(mainImage, kMainImageAddress, kMainImageBytes, mainBytes);

  std::string bootImage;
  ByteSequence bootBytes(0x5A510131);
  AppendLine(bootImage, kEmptyHeaderLine);
  AppendImage(bootImage, kBootImageAddress, kBootImageBytes, bootBytes);
  bootImage += kBootImageEnd;

  ByteSequence hipotBytes(0x5A510134);
  std::string hipotVariant1 = HexDigits(kHipotVariant1Digits, hipotBytes);
  std::string hipotOther = HexDigits(kHipotOtherDigits, hipotBytes);

  return {
      {kMainImageId, FileName(kMainImageId), std::move(mainImage)},
      {kBootImageId, FileName(kBootImageId), std::move(bootImage)},
      {kBootBuildId, FileName(kBootBuildId), std::string(kBootBuild)},
      {kHipotVariant1Id, FileName(kHipotVariant1Id), std::move(hipotVariant1)},
      {kHipotOtherId, FileName(kHipotOtherId), std::move(hipotOther)},
  };
}

}  // namespace tools
