// The terminal's text conversions and the colour rule, the same on every
// system; what asks the terminal itself is in posix/terminal.cpp and
// win32/terminal.cpp.
#include "console/terminal.h"
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>

namespace console {

bool ColoursWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return CursorTerminal() && !(noColour && *noColour);
}

std::string EscapeControls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\t') {
      escaped += c;
    } else if (byte < 0x20) {
      escaped += '^';
      escaped += static_cast<char>(byte + 0x40);
    } else if (byte == 0x7F) {
      escaped += "^?";
    } else if (byte >= 0x80 && byte < 0xA0) {
      // C1 control characters: a terminal may act on them as on ESC [.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string PrintableText(std::string_view text) { return platform::Latin1ToUtf8(EscapeControls(text)); }

void WriteErrorLine(std::string_view text) { WriteOut(kStandardError, platform::Latin1ToUtf8(text) + "\n"); }

const char* StyleCode(TextStyle style) {
  switch (style) {
    case TextStyle::Plain:
      return "";
    case TextStyle::Bold:
      return "\x1b[1m";
    case TextStyle::Dim:
      return "\x1b[2m";
    case TextStyle::Status:
      return "\x1b[1;36m";
    case TextStyle::Good:
      return "\x1b[1;32m";
    case TextStyle::Bad:
      return "\x1b[1;31m";
    case TextStyle::Warning:
      return "\x1b[1;33m";
  }
  return "";
}

}  // namespace console
