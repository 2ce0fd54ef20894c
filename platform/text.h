// The program's texts as the world outside it wants them.
//
// The string table, the tester's bytes and every text of the pages are
// single-byte Latin-1 (the narrow character set the program is written in);
// terminals, JSON, saved logs and the history database want UTF-8. What a
// writer leaves out or shows differently (control bytes, NUL) is its own
// rule, applied before this conversion.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every byte one Latin-1 (ISO 8859-1) character: below 0x80 as it is, the
// others as their two bytes of UTF-8.
std::string Latin1ToUtf8(std::string_view text);

}  // namespace platform
