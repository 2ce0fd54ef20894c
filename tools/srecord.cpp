/*
 * Builds S-records by letting the record type fix the address width, then writing count, address
 * and data as hex pairs while summing those same bytes for the checksum.
 */
#include "tools/srecord.h"

namespace tools {

std::optional<int> AddressBytes(char recordType) {
  switch (recordType) {
    case '0':
    case '1':
    case '5':
    case '9':
      return 2;
    case '2':
    case '6':
    case '8':
      return 3;
    case '3':
    case '7':
      return 4;
    default:
      return std::nullopt;  // S4 is reserved
  }
}

int UpperHexDigit(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}

void AppendHexByte(std::string& text, std::uint8_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  text += kDigits[value >> 4];
  text += kDigits[value & 0x0F];
}

std::string FormatRecord(char recordType, std::uint32_t address, std::span<const std::uint8_t> data) {
  const int addressBytes = AddressBytes(recordType).value_or(4);
  // Counts the checksum byte too: S1 with 16 data bytes gives 2 + 16 + 1 = 19, written "13".
  const auto count = static_cast<std::uint8_t>(addressBytes + data.size() + 1);
  std::string record = {'S', recordType};
  record.reserve(4 + 2 * (count + 1));
  unsigned sum = count;
  AppendHexByte(record, count);
  // Most significant byte first; address bits above the type's width are left out.
  for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(address >> shift);
    sum += byte;
    AppendHexByte(record, byte);
  }
  for (const std::uint8_t byte : data) {
    sum += byte;
    AppendHexByte(record, byte);
  }
  // The cast drops the carries: an empty S9 at address 0 sums to 3, giving "S9030000FC".
  AppendHexByte(record, static_cast<std::uint8_t>(~sum));
  return record;
}

}  // namespace tools
