/*
 * Checks the bytes of one package image against the form its resource number calls for and gives
 * back the first fault found. CheckImage picks the checker. The two S-record images are cut into
 * lines; each line first passes the checks that need no other line, and its type and address are
 * read after that for the rules between lines. The address ranges and flags these rules need are
 * locals of one call, so calls share no state. The boot build and Hipot images are one line of
 * digits, checked character by character.
 */
#include "tools/package_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>

#include "tools/package_files.h"
#include "tools/srecord.h"

namespace tools {
namespace {

constexpr char kEndOfFile = 0x1A;
constexpr std::uint8_t kHeaderByteCount = 0x12;  // 2 address, 15 data bytes, checksum
// m_nPkgBootBuild is compared with the tester's build as a signed decimal
// number; a build that does not fit in 31 bits would not survive that.
constexpr std::uint64_t kLargestBootBuild = 0x7FFFFFFF;

std::string Hex2(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFFu);
  return buffer;
}

// A character as a message shows it: quoted when printable, else its code.
std::string Shown(char character) {
  const auto code = static_cast<unsigned char>(character);
  if (code >= 0x20 && code < 0x7F) return std::string("'") + character + "'";
  return "byte 0x" + Hex2(code);
}

std::string AtColumn(std::size_t index) { return "column " + std::to_string(index + 1) + ": "; }

// Both characters must exist and be upper-case hexadecimal digits, since the negative result for
// another character would go into the sum unnoticed. "51" gives 5 * 16 + 1 = 81.
std::uint8_t ByteAt(std::string_view record, std::size_t index) {
  return static_cast<std::uint8_t>(UpperHexDigit(record[index]) * 16 + UpperHexDigit(record[index + 1]));
}

// The fault in one record (the line without its CR LF), if any.
std::optional<std::string> CheckRecord(std::string_view record) {
  if (record.size() < 2 || record[0] != 'S' || !AddressBytes(record[1])) {
    return "not an S-record (a record begins with \"S\" and a type digit)";
  }
  const char type = record[1];
  if (type != '0' && type != '3' && type != '7') {
    return std::string("record type S") + type + " does not belong in a package image (S0, S3 and S7 only)";
  }
  // Comes before any ByteAt call, which relies on these digits.
  for (std::size_t i = 2; i < record.size(); ++i) {
    if (UpperHexDigit(record[i]) < 0) return AtColumn(i) + Shown(record[i]) + " is not an upper-case hexadecimal digit";
  }
  // Tested before the parity, so that "S01" is reported as lacking a byte count, not as odd.
  if (record.size() < 4) return "the record has no byte count";
  if (record.size() % 2 != 0) return "odd number of hexadecimal digits";
  const unsigned count = ByteAt(record, 2);
  // The four characters of type and count are not counted themselves: "S0030000FC" has (10 - 4) /
  // 2 = 3 bytes, as its count 03 says.
  const std::size_t bytesOnLine = (record.size() - 4) / 2;
  if (count != bytesOnLine) {
    return "byte count " + Hex2(count) + " says " + std::to_string(count) + " bytes follow, the line holds " +
           std::to_string(bytesOnLine);
  }
  const int addressBytes = *AddressBytes(type);
  // Later code relies on this: RecordAddress stays inside the line, and the data length in
  // CheckRecordImage cannot go below zero.
  if (count < static_cast<unsigned>(addressBytes) + 1) {
    return "byte count " + Hex2(count) + " leaves no room for the " + std::to_string(addressBytes) +
           "-byte address and the checksum";
  }
  // The checksum is the inverted low byte of the sum of count, address and data; the loop bound
  // leaves out the last pair, the checksum itself. For "S0030000FC" the sum is 03, and its inverse
  // is FC.
  unsigned sum = 0;
  for (std::size_t i = 2; i + 2 < record.size(); i += 2) sum += ByteAt(record, i);
  const unsigned checksum = ByteAt(record, record.size() - 2);
  const unsigned expected = ~sum & 0xFFu;
  if (checksum != expected)
    return "checksum " + Hex2(checksum) + " is wrong, the record's bytes give " + Hex2(expected);
  if (type == '7' && count != static_cast<unsigned>(addressBytes) + 1) return "the S7 end record carries data";
  return std::nullopt;
}

std::string Hex8(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%08llX", static_cast<unsigned long long>(value));
  return buffer;
}

// The address ranges that the data records fill, to find two records that
// give the same address: the tester would flash one over the other, and which
// wins is not written down anywhere. An overlap is a fault even where both
// give the same bytes.
class AddressRanges {
 public:
  // The fault when [start, end) meets a range already taken, else records it.
  std::optional<std::string> Take(std::uint64_t start, std::uint64_t end, int line) {
    // The end is exclusive, so a record whose last byte lies at FFFFFFFF ends at 100000000 and
    // still passes; 64-bit values keep that sum from wrapping to 0.
    if (end > kAddressSpaceEnd) return "the data runs past address FFFFFFFF";
    // The ranges taken so far never overlap, so the two neighbours of start in the map are enough
    // to test. With 100-10F taken (end 110), a record for 108-117 finds it as the previous range,
    // and Overlap names 108-10F.
    auto next = m_ranges.lower_bound(start);
    if (next != m_ranges.end() && next->first < end) return Overlap(start, end, *next);
    if (next != m_ranges.begin()) {
      const auto previous = std::prev(next);
      if (previous->second.end > start) return Overlap(start, end, *previous);
    }
    m_ranges.emplace(start, Range{end, line});
    return std::nullopt;
  }

 private:
  // The end is one past the last byte; the line is kept for the message about a later overlap.
  struct Range {
    std::uint64_t end;
    int line;
  };
  static constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

  static std::string Overlap(std::uint64_t start, std::uint64_t end,
                             const std::pair<const std::uint64_t, Range>& other) {
    const std::uint64_t first = std::max(start, other.first);
    const std::uint64_t last = std::min(end, other.second.end) - 1;
    return "addresses " + Hex8(first) + "-" + Hex8(last) + " are given again (line " +
           std::to_string(other.second.line) + " gave them); every address may be given once";
  }

  std::map<std::uint64_t, Range> m_ranges;  // by start address
};

// Reads the address from the fifth character on, high byte first. The record must have passed
// CheckRecord.
std::uint64_t RecordAddress(std::string_view record, int addressBytes) {
  std::uint64_t address = 0;
  for (int i = 0; i < addressBytes; ++i) address = address * 256 + ByteAt(record, 4 + 2 * static_cast<std::size_t>(i));
  return address;
}

std::optional<Fault> CheckRecordImage(int id, std::string_view content) {
  if (content.empty()) return Fault{1, "the image is empty"};
  AddressRanges filled;
  bool seenData = false;
  bool seenEnd = false;
  int line = 0;
  std::size_t position = 0;
  // Text after the last line feed does not enter the loop; it is judged below as the rest.
  for (std::size_t lineFeed; (lineFeed = content.find('\n', position)) != std::string_view::npos;) {
    ++line;
    std::string_view text = content.substr(position, lineFeed - position);
    position = lineFeed + 1;
    if (text.empty()) return Fault{line, "empty line"};
    if (text.back() != '\r') return Fault{line, "the line ends in a bare line feed, not CR LF"};
    text.remove_suffix(1);
    if (text.find('\r') != std::string_view::npos) return Fault{line, "carriage return inside the line"};
    if (seenEnd) return Fault{line, "a line after the S7 end record"};
    if (auto fault = CheckRecord(text)) return Fault{line, std::move(*fault)};
    const char type = text[1];
    // The record is already checked here, so its count can be read. The boot loader image may open
    // with another record.
    if (line == 1 && id == kMainImageId && !(type == '0' && ByteAt(text, 2) == kHeaderByteCount)) {
      return Fault{line,
                   "the first line is not the package header record (S0 with byte count 12: version, build "
                   "and serial-number mask)"};
    }
    if (type == '0' && seenData) return Fault{line, "S0 record after the data records"};
    if (type == '3') {
      seenData = true;
      const int addressBytes = *AddressBytes(type);
      const std::uint64_t start = RecordAddress(text, addressBytes);
      const std::uint64_t dataBytes = ByteAt(text, 2) - static_cast<unsigned>(addressBytes) - 1;
      // A record without data bytes takes no range: Take and Overlap need start below end.
      if (dataBytes > 0) {
        if (auto fault = filled.Take(start, start + dataBytes, line)) return Fault{line, std::move(*fault)};
      }
    }
    if (type == '7') {
      if (!seenData) return Fault{line, "S7 end record before any S3 data record"};
      // From here on another line is a fault, which also rules out a second S7.
      seenEnd = true;
    }
  }

  // What follows the last line end: nothing, or in the boot loader image the
  // end-of-file byte.
  const std::string_view rest = content.substr(position);
  const int restLine = line + 1;
  const bool bootImage = id == kBootImageId;
  if (bootImage && rest.empty()) return Fault{line, "the end-of-file byte 0x1A is missing after the last line"};
  // The order of the tests sorts the cases: text without a line end, then 0x1A in the main image,
  // and what remains is a boot loader image with more bytes after its 0x1A.
  if (!rest.empty() && !(bootImage && rest.size() == 1 && rest[0] == kEndOfFile)) {
    if (rest[0] != kEndOfFile) return Fault{restLine, "the last line has no CR LF line end"};
    if (!bootImage)
      return Fault{restLine, "end-of-file byte 0x1A after the last line (only the boot loader image ends so)"};
    return Fault{restLine, "bytes after the end-of-file byte 0x1A"};
  }
  if (!seenEnd) return Fault{line, "no S7 end record"};
  return std::nullopt;
}

// A line end gets its own message because it is easily added unseen: "14" with a line feed after
// it fails at column 3.
std::string LineEndOrCharacter(std::size_t index, char character, std::string_view what) {
  if (character == '\r' || character == '\n') return AtColumn(index) + "a line end; the image is one line without one";
  return AtColumn(index) + Shown(character) + " is not " + std::string(what);
}

std::optional<Fault> CheckBootBuild(std::string_view content) {
  if (content.empty()) return Fault{1, "the boot loader build is empty"};
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char character = content[i];
    if (character < '0' || character > '9') return Fault{1, LineEndOrCharacter(i, character, "a decimal digit")};
    value = value * 10 + static_cast<unsigned>(character - '0');
    // Tested after each digit, so value stays small enough that the next multiplication cannot
    // overflow, however long the text is.
    if (value > kLargestBootBuild) return Fault{1, "the boot loader build is too large"};
  }
  return std::nullopt;
}

std::optional<Fault> CheckHipotImage(std::string_view content) {
  if (content.empty()) return Fault{1, "the image is empty"};
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char character = content[i];
    if (UpperHexDigit(character) >= 0) continue;
    if (character >= 'a' && character <= 'f') {
      return Fault{1, AtColumn(i) + Shown(character) + " is a lower-case digit; the image is upper case"};
    }
    return Fault{1, LineEndOrCharacter(i, character, "a hexadecimal digit")};
  }
  // Comes after the loop, so a stray line end is reported as such and not as an odd count.
  if (content.size() % 2 != 0) {
    return Fault{1, "odd number of hexadecimal digits (" + std::to_string(content.size()) + ")"};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Fault> CheckImage(int id, std::string_view content) {
  switch (id) {
    case kMainImageId:
    case kBootImageId:
      return CheckRecordImage(id, content);
    case kBootBuildId:
      return CheckBootBuild(content);
    case kHipotVariant1Id:
    case kHipotOtherId:
      return CheckHipotImage(content);
    default:
      return Fault{0, "resource " + std::to_string(id) + " is not part of the package (130, 131, 132, 134, 136)"};
  }
}

}  // namespace tools
