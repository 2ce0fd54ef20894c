#include "engine/stream_chunks.h"

#include <algorithm>

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;
}

std::size_t TakeChunk(std::span<const std::uint8_t> image, std::uint32_t& taken, std::uint32_t limit,
                      std::span<std::uint8_t, kChunkSize> chunk) {
  const std::uint32_t end = taken + std::min(limit, kChunkSize);
  std::size_t length = 0;
  while (taken < end && taken < image.size()) {
    const std::uint8_t byte = image[taken++];
    if (byte == kLineFeed) break;
    chunk[length++] = byte;
  }
  return length;
}
