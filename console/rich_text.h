// The rich-edit texts of the pages (the Upgrade Details, the identification
// report) as the console shows them: plain text for JSON and for output that
// is not a terminal; bold and colours where a terminal can show them. Texts
// that do not begin with "{\rtf" are plain already.
//
// The reading of the RTF is the platform's own (the one the rich edit uses),
// so the console shows exactly what the GUI shows.
#pragma once

#include <string>

namespace console {

// Latin-1 in, Latin-1 out, without any formatting.
std::string RichTextToPlain(const std::string& text);

// Latin-1 in, UTF-8 out, safe to write to a terminal: control bytes of the
// content are shown in caret notation; with `colours`, bold and the text's
// colours become terminal escape sequences.
std::string RichTextForTerminal(const std::string& text, bool colours);

}  // namespace console
