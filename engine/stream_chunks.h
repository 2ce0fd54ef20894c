// What the two transfer workers share: how an image is cut into the chunks
// that go out one write each, and how a worker tells a dead line from a quiet
// tester.
//
// Thread safety: plain functions; a worker calls them on its own thread while
// it is the only user of the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "serial/tester_link.h"

// One write carries at most this many bytes of the image.
inline constexpr std::uint32_t kChunkSize = 450;

// The line to the tester: 38400 baud, 8N1, carries 3840 bytes a second.
inline constexpr std::uint32_t kLineBytesPerSecond = 3840;

// Takes the next chunk of `image` from `taken` on into `chunk`, at most
// `limit` bytes (no more than kChunkSize). A line feed ends the chunk: it
// counts as taken but is not sent, since the boot loader takes each S-record
// line by its carriage return. Returns the number of bytes to write, which is
// 0 for a chunk that was a line feed alone.
std::size_t TakeChunk(std::span<const std::uint8_t> image, std::uint32_t& taken, std::uint32_t limit,
                      std::span<std::uint8_t, kChunkSize> chunk);

// What a worker reads in one go may hold only part of a text it looks for: a
// slow tester, or an adapter that hands bytes over one by one, splits its
// output at any byte ("Please Re" in one poll, "set" in the next). So the
// tester's words are searched as one text: each reply together with the end
// of the replies before it.
class ReplySearch {
 public:
  // Where `marker` begins, counted from the start of `reply` (negative when
  // it began in an earlier reply); nullopt when it does not end in `reply`.
  std::optional<std::ptrdiff_t> Find(const std::string& reply, std::string_view marker) const;
  bool Contains(const std::string& reply, std::string_view marker) const { return Find(reply, marker).has_value(); }
  // Keeps the end of `reply` for the searches that follow.
  void Add(const std::string& reply);

 private:
  // Longer than any marker the workers look for ("Please cycle power").
  static constexpr std::size_t kKept = 31;
  std::string m_tail;  // the last bytes heard, as text
};

// The tester's latest words as text, so that a fault can be told in them: the
// line that holds a marker, or the last line it printed before a prompt.
class RecentWords {
 public:
  void Add(const std::string& reply);
  void Clear() { m_text.clear(); }
  // The last line that holds `marker`; empty when none does.
  std::string LineWith(std::string_view marker) const;
  // The last line that holds more than a prompt; empty when there is none.
  std::string LastLine() const;

 private:
  // A few lines of the tester's; longer ones are quoted by their end.
  static constexpr std::size_t kKept = 400;
  std::string m_text;
};

// A line of the tester's as the user is shown it: printable characters only,
// without the blanks around them, at most kQuotedLength of them.
inline constexpr std::size_t kQuotedLength = 80;
std::string QuotedLine(std::string_view line);

// True when the last write failed or did not finish in time, or the link is
// closed: the tester is unplugged or the line is held, so the transfer cannot
// have reached it.
inline bool WriteLost(const serial::TesterLink& link) { return !link.IsOpen() || !link.WritesSucceeded(); }
// True when the last read failed at the port (the device has gone) or the
// link is closed; an empty read from an open port is only a quiet tester.
inline bool ReadLost(const serial::TesterLink& link) { return !link.IsOpen() || link.LastReadFailed(); }
