#include "console/rich_text.h"

#include "console/terminal.h"
#include "platform/rtf.h"
#include "platform/text.h"

namespace console {

std::string RichTextToPlain(const std::string& text) {
  if (!platform::rtf::IsRtf(text)) return text;
  std::string plain = platform::rtf::ToPlainText(platform::rtf::Parse(text));
  // The templates end with empty paragraphs (spacing in a window).
  while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\t' || plain.back() == ' ')) plain.pop_back();
  return plain;
}

std::string RichTextForTerminal(const std::string& text, bool colours) {
  if (!platform::rtf::IsRtf(text)) return PrintableText(text);
  platform::rtf::Document document = platform::rtf::Parse(text);
  // The report carries the tester's own values: none of their bytes may
  // reach the terminal as a control sequence. Only the renderer's own
  // sequences do.
  for (platform::rtf::Paragraph& paragraph : document.paragraphs) {
    for (platform::rtf::Run& run : paragraph.runs) {
      run.text = EscapeControls(run.text);
      if (!colours) {
        // Without styles the terminal rendering is plain text that keeps
        // the indents.
        run.bold = false;
        run.color.reset();
      }
    }
  }
  return platform::Latin1ToUtf8(platform::rtf::ToAnsiText(document));
}

}  // namespace console
