#include "engine/stream_chunks.h"

#include <algorithm>

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;
}

std::optional<std::ptrdiff_t> ReplySearch::Find(const std::string& reply, std::string_view marker) const {
  const std::string text = m_tail + std::string(serial::ReplyText(reply));
  // A marker that lies wholly in the earlier replies was found with them.
  const std::size_t from = m_tail.size() >= marker.size() ? m_tail.size() - marker.size() + 1 : 0;
  const std::size_t at = text.find(marker, from);
  if (at == std::string::npos) return std::nullopt;
  return static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(m_tail.size());
}

void ReplySearch::Add(const std::string& reply) {
  m_tail += serial::ReplyText(reply);
  if (m_tail.size() > kKept) m_tail.erase(0, m_tail.size() - kKept);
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
