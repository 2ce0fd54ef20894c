// The RTF reader and the console's rendering of it. Whatever the text (the
// identification report carries the tester's values), the reader ends and
// gives at least one paragraph, and what the console writes to a terminal
// is UTF-8 whose only control bytes are line feeds, tabs and the escape
// sequences of bold and colour (SGR: 0 reset, 1 bold, 30-37 and 90-97
// colours).
#include <cstdint>
#include <string>
#include <string_view>

#include "console/rich_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/rtf.h"

namespace {

// Length of the UTF-8 sequence at `at`, or 0 when it is not well formed.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool AllowedSgrParameter(int value) {
  return value == 0 || value == 1 || (value >= 30 && value <= 37) || (value >= 90 && value <= 97);
}

// The rule for what may reach the terminal.
void CheckTerminalText(std::string_view out, bool colours) {
  for (std::size_t at = 0; at < out.size();) {
    const auto byte = static_cast<unsigned char>(out[at]);
    if (byte == 0x1B) {
      ZQ_FUZZ_CHECK(colours, out.substr(at));
      ZQ_FUZZ_CHECK(at + 1 < out.size() && out[at + 1] == '[', out.substr(at));
      std::size_t position = at + 2;
      int value = 0;
      bool digits = false;
      for (;; ++position) {
        ZQ_FUZZ_CHECK(position < out.size(), out.substr(at));
        const char character = out[position];
        if (character >= '0' && character <= '9') {
          value = value * 10 + (character - '0');
          digits = true;
          ZQ_FUZZ_CHECK(value < 1000, out.substr(at));
        } else if (character == ';' || character == 'm') {
          ZQ_FUZZ_CHECK(digits && AllowedSgrParameter(value), out.substr(at));
          value = 0;
          digits = false;
          if (character == 'm') break;
        } else {
          ZQ_FUZZ_CHECK(false && "not an SGR sequence", out.substr(at));
        }
      }
      at = position + 1;
      continue;
    }
    ZQ_FUZZ_CHECK(byte >= 0x20 || byte == '\n' || byte == '\t', out.substr(at));
    ZQ_FUZZ_CHECK(byte != 0x7F, out.substr(at));
    const std::size_t length = Utf8Length(out, at);
    ZQ_FUZZ_CHECK(length > 0, out.substr(at));
    if (length == 2) {
      // C1 control characters (U+0080 to U+009F) are terminal controls too.
      const unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(out[at + 1]) & 0x3Fu);
      ZQ_FUZZ_CHECK(code >= 0xA0, out.substr(at));
    }
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zqfuzz::InstallProgramResources();
  std::string text(reinterpret_cast<const char*>(data), size);

  const platform::rtf::Document document = platform::rtf::Parse(text);
  ZQ_FUZZ_CHECK(!document.paragraphs.empty(), text);
  (void)platform::rtf::ToPlainText(document);
  (void)platform::rtf::ToAnsiText(document);

  // As the console has it: a text that is RTF, and the same bytes as plain
  // text (a status line), both ways.
  for (const std::string& shown : {text, "{\\rtf1 " + text + "}"}) {
    (void)console::RichTextToPlain(shown);
    CheckTerminalText(console::RichTextForTerminal(shown, true), true);
    CheckTerminalText(console::RichTextForTerminal(shown, false), false);
  }
  return 0;
}
