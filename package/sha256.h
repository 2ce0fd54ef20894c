// SHA-256 (FIPS 180-4), for the fingerprints that --package-info prints: a
// user compares them with the digests of the firmware files the build took.
// Small enough to own rather than add a cryptography library for.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace package {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string ToHex(const Sha256Digest& digest);

}  // namespace package
