#include "console/rich_text.h"

#include "console/terminal.h"

namespace console {

// TODO(console): the platform's RTF reader, when it lands.
std::string RichTextToPlain(const std::string& text) { return text; }

std::string RichTextForTerminal(const std::string& text, bool) { return PrintableText(text); }

}  // namespace console
