/*
 * Cuts a firmware image into chunks for the line and searches the tester's replies, which may
 * arrive split at any byte. Both reply classes append each reply to a bounded tail of the earlier
 * ones. For a given reply, ReplySearch needs Find before Add, because Find joins the reply to the
 * stored tail itself. RecentWords needs Add first, since its lookups see stored text only.
 */
#include "engine/stream_chunks.h"

#include <algorithm>
#include <array>

#include "serial/tester_commands.h"

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The lines of `text`, the last one first, cut at carriage returns and line
// feeds.
template <class Visit>
void VisitLinesFromEnd(std::string_view text, Visit visit) {
  // Text that ends in a line end gives one empty line first: "A\r\nB\r\n" is visited as "", "B",
  // "A". Visitors must tolerate that.
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end;
    while (start > 0 && !IsLineEnd(text[start - 1])) --start;
    if (visit(text.substr(start, end - start))) return;
    end = start;
    while (end > 0 && IsLineEnd(text[end - 1])) --end;
  }
}

// A line that is nothing but a console's prompt.
bool IsPromptOnly(std::string_view quoted) {
  namespace tester = serial::tester_commands;
  const std::array<std::string_view, 3> prompts{tester::kBootPrompt, tester::kMonitorPrompt, tester::kConsolePrompt};
  return std::find(prompts.begin(), prompts.end(), quoted) != prompts.end();
}
}  // namespace

void RecentWords::Add(const std::string& reply) {
  m_text += serial::ReplyText(reply);
  // Dropping from the front may leave the oldest line without its beginning.
  if (m_text.size() > kKept) m_text.erase(0, m_text.size() - kKept);
}

std::string RecentWords::LineWith(std::string_view marker) const {
  std::string found;
  VisitLinesFromEnd(m_text, [&](std::string_view line) {
    if (line.find(marker) == std::string_view::npos) return false;
    found = QuotedLine(line);
    return true;
  });
  return found;
}

std::string RecentWords::LastLine() const {
  std::string found;
  VisitLinesFromEnd(m_text, [&](std::string_view line) {
    std::string quoted = QuotedLine(line);
    // The prompt test compares whole strings, so it needs the line already trimmed by QuotedLine.
    if (quoted.empty() || IsPromptOnly(quoted)) return false;
    found = std::move(quoted);
    return true;
  });
  return found;
}

std::string QuotedLine(std::string_view line) {
  std::string quoted;
  for (const char c : line) {
    // Where char is signed, bytes from 0xA0 up would be negative and fail the range test below.
    const auto byte = static_cast<unsigned char>(c);
    // Printable ASCII and Latin-1; a tab reads as a blank.
    if ((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0) {
      quoted += c;
    } else if (c == '\t') {
      quoted += ' ';
    }
  }
  const std::size_t first = quoted.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  quoted = quoted.substr(first, quoted.find_last_not_of(' ') - first + 1);
  // A long line is told by its end, where a tester puts its verdict.
  if (quoted.size() > kQuotedLength) quoted = quoted.substr(quoted.size() - kQuotedLength);
  return quoted;
}

std::optional<std::ptrdiff_t> ReplySearch::Find(const std::string& reply, std::string_view marker) const {
  const std::string text = m_tail + std::string(serial::ReplyText(reply));
  // A marker that lies wholly in the earlier replies was found with them.
  const std::size_t from = m_tail.size() >= marker.size() ? m_tail.size() - marker.size() + 1 : 0;
  const std::size_t at = text.find(marker, from);
  if (at == std::string::npos) return std::nullopt;
  // With "Please Re" kept and "set" arriving, "Please Reset" is found at 0 and the result is 0 - 9
  // = -9.
  return static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(m_tail.size());
}

void ReplySearch::Add(const std::string& reply) {
  m_tail += serial::ReplyText(reply);
  if (m_tail.size() > kKept) m_tail.erase(0, m_tail.size() - kKept);
}

std::size_t TakeChunk(std::span<const std::uint8_t> image, std::uint32_t& taken, std::uint32_t limit,
                      std::span<std::uint8_t, kChunkSize> chunk) {
  // A line feed uses up part of the limit too: "S1\r\n" moves taken by 4 but returns 3.
  const std::uint32_t end = taken + std::min(limit, kChunkSize);
  std::size_t length = 0;
  while (taken < end && taken < image.size()) {
    const std::uint8_t byte = image[taken++];
    if (byte == kLineFeed) break;
    chunk[length++] = byte;
  }
  return length;
}
