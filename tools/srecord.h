// Motorola S-record text as the firmware package carries it: upper-case
// hexadecimal, one record per line, every line ended by CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

inline constexpr std::string_view kLineEnd = "\r\n";

// The number of address bytes of record type S0 ... S9, or nullopt for the
// reserved type S4.
std::optional<int> AddressBytes(char recordType);

// One record without its line end: "S", the type, the byte count, the
// address, the data and the checksum (ones' complement of the low byte of
// the sum of count, address and data bytes).
std::string FormatRecord(char recordType, std::uint32_t address, std::span<const std::uint8_t> data);

// The value of one upper-case hexadecimal digit, or -1.
int UpperHexDigit(char character);

void AppendHexByte(std::string& text, std::uint8_t value);

}  // namespace tools
