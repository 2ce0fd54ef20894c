// Reading a tester's reply whole.
//
// A reply comes over the line at the tester's pace, not at once: a slow
// tester, or an adapter that hands bytes over one by one, delivers it a few
// bytes at a time, and a boot loader prints its greeting and only a moment
// later its prompt. One read after a fixed wait sees whatever part of the
// reply had arrived by then, and a decision taken on a part (a version read
// from half a report, a prompt not seen) changes the outcome of the upgrade.
// So every exchange of the wizard with the tester's consoles reads its
// answer here: after the caller's fixed wait (which stays the least it
// waits), one read as the profile in force says; and when that brought
// anything, more reads until the reply is whole.
//
// A reply is whole when its text ends with a console prompt ("boot>",
// "Mon>", "ZQ>"; blanks and NUL bytes after it do not count), or, for the
// information report, once the line after "HIPOT_VERSION=" has ended; or
// when the line has been quiet for kReplyQuietGap; or, at the latest,
// kReplyReadLimit after the first read.
//
// Thread safety: as the link's (one thread at a time).
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "serial/tester_link.h"

namespace serial {

// While a tester answers, its bytes follow each other within 0.26 ms at
// 38400 baud; a slow tester or an adapter that hands them over one at a time
// leaves up to about 15 ms between them. A console that has finished its
// answer prints its prompt and waits for input. So a pause of 100 ms, six
// times the longest gap inside a reply, ends a reply that shows no prompt.
inline constexpr platform::Milliseconds kReplyQuietGap{100};
// The longest answer asked for, the information report with the echo of
// "info" and the prompt, is about 150 bytes: about 2.3 s at 15 ms a byte. A
// tester still talking 4 s after its answer began is not answering (a
// console that keeps printing): the reply ends there.
inline constexpr platform::Milliseconds kReplyReadLimit{4000};

enum class ReplyEnd {
  Prompt,  // a console prompt ends the reply
  Report,  // the information report: its last line, or a prompt
};

// True when `text` is a whole reply by the rule above (without the quiet
// gap and the limit, which only time can tell).
bool IsWholeReply(std::string_view text, ReplyEnd end);

// Replaces `strReply` with the whole reply (it may be longer than one read's
// 500 bytes). An empty first read ends it at once: the profile's own wait
// has passed with nothing from the tester. False when a read failed at the
// port; `strReply` then holds what came before.
bool ReadWholeReply(TesterLink& link, std::string& strReply, ReplyEnd end = ReplyEnd::Prompt);

}  // namespace serial
