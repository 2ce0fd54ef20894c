// What the tester has received, with times: every byte in one string and,
// for each delivery, where its bytes end and when they came. A delivery of a
// few bytes costs a mark of 16 bytes, not a heap block of its own (a 1.5 MB
// image arrives in some 50 000 deliveries at line rate).
//
// With a limit, only the last `limit` bytes (and their marks) are kept: a
// long-running simulator, such as the one built into the wizard, holds a
// bounded amount whatever it receives.
//
// Thread safety: none; the tester's owner locks.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "sim/options.h"

namespace sim {

struct ReceivedChunk {
  TimePoint at;
  std::string bytes;
};

class Transcript {
 public:
  explicit Transcript(std::size_t limit = 0) : m_limit(limit) {}

  void Add(TimePoint at, std::string_view bytes) {
    if (bytes.empty()) return;
    m_bytes.append(bytes);
    m_marks.push_back({at, m_dropped + m_bytes.size()});
    // Drop in halves of the limit, so that appending stays cheap.
    if (m_limit != 0 && m_bytes.size() > m_limit + m_limit / 2) {
      const std::size_t drop = m_bytes.size() - m_limit;
      m_bytes.erase(0, drop);
      m_dropped += drop;
      while (!m_marks.empty() && m_marks.front().end <= m_dropped) m_marks.pop_front();
    }
  }

  // The bytes kept, in order.
  const std::string& Bytes() const { return m_bytes; }
  // The deliveries kept (the first may have lost its beginning to the limit).
  std::vector<ReceivedChunk> Chunks() const {
    std::vector<ReceivedChunk> chunks;
    chunks.reserve(m_marks.size());
    std::uint64_t begin = m_dropped;
    for (const Mark& mark : m_marks) {
      chunks.push_back({mark.at, m_bytes.substr(begin - m_dropped, mark.end - begin)});
      begin = mark.end;
    }
    return chunks;
  }

 private:
  struct Mark {
    TimePoint at;
    std::uint64_t end;  // counted from the first byte ever received
  };
  std::size_t m_limit;
  std::string m_bytes;
  std::deque<Mark> m_marks;
  std::uint64_t m_dropped = 0;  // bytes dropped from the front
};

}  // namespace sim
