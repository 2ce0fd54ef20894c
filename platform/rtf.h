// A small reader for the RTF text that this program writes into its rich
// edit controls, and two ways of rendering what it read without a toolkit.
//
// The identification report and the port page's Upgrade Details are RTF
// templates: groups, a font and a colour table, bold, colour, font and size
// changes, paragraphs with a left indent, tabs and escaped bytes. The reader
// turns such a text into a neutral model (paragraphs of formatted runs) that
// the Qt rich edit draws, and that a console presenter prints as plain or
// ANSI-styled text. It is deliberately not a general RTF implementation:
// what it does not know (pictures, tables, styles, fields) it skips, and
// nothing in its input can make it fail, loop or recurse.
//
// Texts are single-byte strings of the Windows code page, as everywhere in
// the program; the model keeps those bytes as they are.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rtf {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// RTF's own default size: 12 point, counted in half points as \fs counts.
inline constexpr int kDefaultFontSizeHalfPoints = 24;
// Twips (1/1440 inch) in one column of the terminal rendering: about the
// width of a character of a small proportional font.
inline constexpr int kTwipsPerTerminalColumn = 144;

// A stretch of text with one formatting. A tab is the character '\t'.
struct Run {
  std::string text;
  bool bold = false;
  std::optional<Color> color;  // nullopt: the default text colour
  int fontSizeHalfPoints = kDefaultFontSizeHalfPoints;
  std::string fontName;  // from the font table; empty when the table lacks it
  friend bool operator==(const Run&, const Run&) = default;
};

struct Paragraph {
  int leftIndentTwips = 0;
  std::vector<Run> runs;
  std::string Text() const;
};

// As a rich edit holds it: every \par ends a paragraph, and text after the
// last \par is one more, final paragraph; nothing after it makes none. A
// document has at least one paragraph (an empty text gives one, empty).
// Indents and font sizes are bounded (22 inches, 1638 points).
struct Document {
  std::vector<Paragraph> paragraphs;
};

// True for a text that a rich edit shows as RTF: one that begins with "{\rtf".
bool IsRtf(std::string_view text);

Document Parse(std::string_view rtf);

// The text without formatting; paragraphs separated by a line feed.
std::string ToPlainText(const Document& document);

// The text for a terminal: indents as blanks, bold and colours as ANSI SGR
// sequences (colours as the nearest of the eight standard ones), every
// styled run followed by a reset. Paragraphs separated by a line feed.
std::string ToAnsiText(const Document& document);

}  // namespace platform::rtf
