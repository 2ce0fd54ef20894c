/*
 * Widens Latin-1 text to UTF-8, one or two bytes per character.
 */
#include "platform/text.h"

namespace platform {

std::string Latin1ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      // For example 0xE9 gives 0xC3 (0xC0 | 3), then 0xA9 (0x80 | 0x29).
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

}  // namespace platform
