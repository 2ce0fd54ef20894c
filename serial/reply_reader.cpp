#include "serial/reply_reader.h"

#include <array>

#include "serial/tester_commands.h"

namespace serial {
namespace {

namespace tester = serial::tester_commands;

// What may follow a prompt on a console that waits for input: a blank (many
// consoles print "boot> "), a NUL byte some send after it.
constexpr std::string_view kAfterPrompt{" \t\0", 3};

}  // namespace

bool IsWholeReply(std::string_view text, ReplyEnd end) {
  const std::size_t last = text.find_last_not_of(kAfterPrompt);
  const std::string_view shown = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  const std::array<std::string_view, 3> prompts = {tester::kBootPrompt, tester::kMonitorPrompt, tester::kConsolePrompt};
  for (const std::string_view prompt : prompts) {
    if (shown.ends_with(prompt)) return true;
  }
  if (end == ReplyEnd::Report) {
    const std::size_t key = text.find(tester::kHipotVersionKey);
    if (key != std::string_view::npos && text.find('\n', key) != std::string_view::npos) return true;
  }
  return false;
}

bool ReadWholeReply(TesterLink& link, std::string& strReply, ReplyEnd end) {
  if (!link.ReadReply(strReply)) return false;
  if (strReply.empty()) return true;
  const platform::TimePoint started = platform::Now();
  std::string piece;
  while (!IsWholeReply(strReply, end) && platform::Now() - started < kReplyReadLimit) {
    if (!link.ReadReplyWithin(piece, kReplyQuietGap)) return false;
    if (piece.empty()) break;  // quiet for the gap: the tester has said it all
    strReply += piece;
  }
  return true;
}

}  // namespace serial
