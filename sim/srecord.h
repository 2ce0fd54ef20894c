// Checks one Motorola S-record line as the simulated boot loader takes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::srecord {

struct Record {
  char type = 0;  // '0' ... '9'
  std::uint8_t count = 0;
  std::uint32_t address = 0;
  std::vector<std::uint8_t> data;
};

// The record on `line` (without its line end), or nullopt with the reason in
// `error`: not an S-record, a bad hexadecimal digit, a length that does not
// match the byte count, or a wrong checksum.
std::optional<Record> Parse(std::string_view line, std::string& error);

// The text of a record with the checksum filled in, e.g. for tests:
// Make('3', 0x1000, {...}) gives "S3..." without a line end.
std::string Make(char type, std::uint32_t address, const std::vector<std::uint8_t>& data);

}  // namespace sim::srecord
