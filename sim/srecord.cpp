/*
 * Reads one S-record line into its type, address and data, refusing it at the first thing that is
 * wrong, and leaves the writing of such lines to the tools code.
 */
#include "sim/srecord.h"

#include "tools/srecord.h"

namespace sim::srecord {
namespace {

// The tester takes lower-case digits too, which the package never has.
int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Record> Parse(std::string_view line, std::string& error) {
  // The length is checked before line[1] is read, so an empty line is refused as no S-record.
  const std::optional<int> addressBytes = line.size() >= 2 ? tools::AddressBytes(line[1]) : std::nullopt;
  if (line.size() < 4 || line[0] != 'S' || !addressBytes) {
    error = "not an S-record";
    return std::nullopt;
  }
  if (line.size() % 2 != 0) {
    error = "odd number of digits";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 2; i < line.size(); i += 2) {
    const int high = HexValue(line[i]);
    const int low = HexValue(line[i + 1]);
    if (high < 0 || low < 0) {
      error = "bad hexadecimal digit";
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  Record record;
  record.type = line[1];
  record.count = bytes[0];
  // The count covers address, data and checksum but not itself: S1051000AABB85 has count 5 and 6
  // bytes. The second test makes sure that the address and checksum read below are there.
  if (bytes.size() != static_cast<std::size_t>(record.count) + 1 || record.count < *addressBytes + 1) {
    error = "length does not match the byte count";
    return std::nullopt;
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  // For that record 05 10 00 AA BB add up to 0x17A; the inverted low byte is 0x85.
  if (static_cast<std::uint8_t>(~sum) != bytes.back()) {
    error = "checksum error";
    return std::nullopt;
  }
  for (int i = 0; i < *addressBytes; ++i) record.address = record.address << 8 | bytes[1 + i];
  record.data.assign(bytes.begin() + 1 + *addressBytes, bytes.end() - 1);
  return record;
}

std::string Make(char type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  return tools::FormatRecord(type, address, data);
}

}  // namespace sim::srecord
