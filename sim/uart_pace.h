// The pace of a 38400-baud 8N1 line, exactly: a start bit, 8 data bits and
// a stop bit make 10 bits a byte, so the line carries 3840 bytes a second,
// one byte every 260.41666... microseconds. A per-byte time rounded to
// 260 us would run 0.16 % fast: over a 1.5 MB image that is more than half a
// second, which is what a benchmark of "stream time / line time" looks at.
// So the pace counts whole bytes since a starting moment instead of adding
// rounded byte times.
//
// Thread safety: none; a pacer belongs to its owner's thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sim/options.h"

namespace sim {

inline constexpr std::int64_t kLineBitsPerSecond = 38400;
inline constexpr std::int64_t kLineBitsPerByte = 10;  // start, 8 data, stop
inline constexpr std::int64_t kLineBytesPerSecond = kLineBitsPerSecond / kLineBitsPerByte;

// The time the line needs for `bytes` bytes (rounded up to a nanosecond).
inline Duration LineTime(std::int64_t bytes) {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  return Duration((bytes * kNanosecondsPerSecond + kLineBytesPerSecond - 1) / kLineBytesPerSecond);
}

// How many bytes the line has carried since it last stood still. A reader
// that is late (its thread was not scheduled for a while) takes all it
// missed, as a UART's receiver would have received it meanwhile; the line
// stands still only when its owner says so (Idle): nothing was there to
// send, or the receiver held XOFF or had no room.
class UartPace {
 public:
  explicit UartPace(TimePoint start) : m_origin(start) {}

  // Bytes that may be taken at `now`, beyond those already taken.
  std::size_t Allowance(TimePoint now) const {
    return static_cast<std::size_t>(std::max<std::int64_t>(Earned(now) - m_taken, 0));
  }
  void Took(std::size_t bytes) { m_taken += static_cast<std::int64_t>(bytes); }
  // The line stood still until `now`: it starts counting afresh.
  void Idle(TimePoint now) {
    m_origin = now;
    m_taken = 0;
  }
  // When the allowance will be at least `bytes`.
  TimePoint When(std::size_t bytes) const { return m_origin + LineTime(m_taken + static_cast<std::int64_t>(bytes)); }

 private:
  std::int64_t Earned(TimePoint now) const {
    if (now <= m_origin) return 0;
    return (now - m_origin).count() * kLineBytesPerSecond / 1'000'000'000;
  }

  TimePoint m_origin;
  std::int64_t m_taken = 0;  // bytes taken since m_origin
};

}  // namespace sim
