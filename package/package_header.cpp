// The package header lives in the S0 records at the very start of the main
// image. The image itself is read-only and about 1.5 MB, and the header is
// only its first few lines, so the scan reads the resource in place instead
// of copying it; it treats the bytes exactly as a zero-terminated copy split
// at line feeds would be treated (text ends at a NUL byte, empty lines are
// skipped, a carriage return stays at the end of its line).
#include "package/package_header.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/zq_upgrade_app.h"
#include "platform/resource.h"
#include "res/resource_ids.h"

namespace {

// A header record: "S0", byte count "12", and 39 characters from the count to
// the end of the line, its carriage return included.
constexpr std::string_view kS0 = "S0";
constexpr std::string_view kHeaderByteCount = "12";
constexpr std::size_t kHeaderTextLength = 39;
constexpr std::size_t kByteCountOffset = 2;
constexpr std::size_t kMajorOffset = 8;
constexpr std::size_t kMinorOffset = 10;
constexpr std::size_t kBuildOffset = 12;
constexpr std::size_t kMaskOffset = 16;
constexpr std::size_t kMaskLength = 9;

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.substr(0, text.find('\0'));
}

int HexDigitValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

// Hexadecimal digits up to the first character that is not one; none give 0.
std::int32_t ReadHex(std::string_view digits) {
  std::int32_t value = 0;
  for (const char character : digits) {
    const int digit = HexDigitValue(character);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

// The nine mask characters, each given by two hexadecimal digits of its code;
// the mask ends early at a code 0.
std::string DecodeMask(std::string_view digits) {
  std::string mask;
  for (std::size_t k = 0; k < kMaskLength; ++k) {
    const auto code = static_cast<char>(ReadHex(digits.substr(2 * k, 2)));
    if (code == '\0') break;
    mask += code;
  }
  return mask;
}

// The usual decimal rule: leading blanks, an optional sign, digits up to the
// first non-digit; no digits give 0. The build is unsigned: a negative number
// or one beyond 32 bits is no build at all and counts as 0, which offers no
// boot loader update.
std::uint32_t ReadBootBuild(std::string_view text) {
  std::size_t position = text.find_first_not_of(" \t\n\v\f\r");
  if (position == std::string_view::npos) return 0;
  bool negative = false;
  if (text[position] == '+' || text[position] == '-') negative = text[position++] == '-';
  std::uint64_t value = 0;
  for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
    value = value * 10 + static_cast<unsigned>(text[position] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return negative ? 0 : static_cast<std::uint32_t>(value);
}

}  // namespace

void ReadPackageHeader() {
  CZQUpgradeApp& app = App();

  if (const auto mainImage = platform::FindResource(res::IDR_MAIN_IMAGE, res::kSrecFile)) {
    const std::string_view text = AsText(*mainImage);
    std::size_t position = 0;
    while (position < text.size()) {
      std::size_t lineEnd = text.find('\n', position);
      if (lineEnd == std::string_view::npos) lineEnd = text.size();
      const std::string_view line = text.substr(position, lineEnd - position);
      position = lineEnd + 1;
      if (line.empty()) continue;
      // The header records end at the first line of another kind.
      if (!line.starts_with(kS0)) break;
      const std::string_view counted = line.substr(kByteCountOffset);
      if (!counted.starts_with(kHeaderByteCount) || counted.size() != kHeaderTextLength) continue;
      if (app.m_saSerialMasks.empty()) {
        app.m_nPkgMajor = ReadHex(line.substr(kMajorOffset, 2));
        app.m_nPkgMinor = ReadHex(line.substr(kMinorOffset, 2));
        app.m_nPkgBuild = ReadHex(line.substr(kBuildOffset, 4));
      }
      app.m_saSerialMasks.push_back(DecodeMask(line.substr(kMaskOffset, 2 * kMaskLength)));
    }
  }

  ReadPackageBootBuild();
}

void ReadPackageBootBuild() {
  if (const auto bootBuild = platform::FindResource(res::IDR_BOOT_BUILD, res::kSrecFile)) {
    App().m_nPkgBootBuild = ReadBootBuild(AsText(*bootBuild));
  }
}
