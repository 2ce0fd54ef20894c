// The build's gate on the package images: every image the build embeds,
// generated or taken from a firmware folder, must have the form its resource
// number calls for, or the build stops with the line and the fault.
//
// Main image (130) and boot loader image (131): S-record lines with CR LF line
// ends, upper-case hexadecimal digits, byte counts that match the line,
// correct checksums; record types S0 (only before the data), S3 and one S7 as
// the last line; no address given by two data records (nor past FFFFFFFF). The main image opens with the package header
// record; the boot loader image ends in one end-of-file byte 0x1A after its last line end. Boot loader build (132):
// decimal digits only. Hipot images (134, 136): an even number of upper-case hexadecimal digits, nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

struct Fault {
  int line;  // 1-based
  std::string what;
};

// The first fault in `content` as the image of resource `id`, or nullopt for
// a well-formed image. An id outside the package is itself a fault.
std::optional<Fault> CheckImage(int id, std::string_view content);

}  // namespace tools
