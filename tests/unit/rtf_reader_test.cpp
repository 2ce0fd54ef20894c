// The RTF reader and its two toolkit-free renderings.
#include <gtest/gtest.h>

#include "platform/rtf.h"

namespace {

using platform::rtf::Color;
using platform::rtf::Document;
using platform::rtf::Parse;
using platform::rtf::ToAnsiText;
using platform::rtf::ToPlainText;

// Feeds RTF literals to the parser and checks the outcome in three shapes: the document tree, the
// plain text and the text with terminal escapes. Parse turns a string into paragraphs made of
// runs, and both renderings start from that document, so a wrong rendering may stem from either
// step. The tests share nothing but these two colours.
constexpr Color kDarkRed{128, 0, 0};
constexpr Color kDarkGreen{0, 128, 0};

// The leading five characters {\rtf decide: the version digit and the closing brace may be
// missing, but a blank in front or upper case makes the text plain.
TEST(RtfReader, OnlyTextsThatBeginWithTheRtfGroupAreRtf) {
  EXPECT_TRUE(platform::rtf::IsRtf("{\\rtf1\\ansi x}"));
  EXPECT_TRUE(platform::rtf::IsRtf("{\\rtf"));
  EXPECT_FALSE(platform::rtf::IsRtf(" {\\rtf1 x}"));
  EXPECT_FALSE(platform::rtf::IsRtf("{\\RTF1 x}"));
  EXPECT_FALSE(platform::rtf::IsRtf("No firmware image found."));
  EXPECT_FALSE(platform::rtf::IsRtf(""));
}

// Paragraphs are joined with a newline, so one\par\par is two paragraphs and one newline. A \'
// takes up to two hex digits: \'4} gives byte 4 and still closes the group, \'g1 gives no byte and
// keeps g1.
TEST(RtfReader, PlainTextOfTheSubsetTheProgramWrites) {
  const struct {
    const char* rtf;
    const char* plain;
  } cases[] = {
      {"{\\rtf1 a\\\\b\\{c\\}}", "a\\b{c}"},
      {"{\\rtf1 caf\\'e9 \\'E9\\'4}", "caf\xe9 \xe9\x04"},
      {"{\\rtf1 a\\tab b}", "a\tb"},
      {"{\\rtf1 one\\par two}", "one\ntwo"},
      // The last \par ends the last paragraph; it does not open an empty one.
      {"{\\rtf1 one\\par}", "one"},
      {"{\\rtf1 one\\par\\par}", "one\n"},
      {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red1\\green2\\blue3;}x}", "x"},
      {"{\\rtf1{\\*\\generator Writer 5;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}x}", "x"},
      // A parameter ends at the first non-digit; the text goes on right there.
      {"{\\rtf1\\cf2This}", "This"},
      // One blank delimits a control word; the next one is text.
      {"{\\rtf1 is \\b not\\b0  valid}", "is not valid"},
      {"{\\rtf1 a\r\nb\n}", "ab"},
      {"{\\rtf1\\uc1 \\u233? \\u8364? \\u-3?}", "\xe9 ? ?"},
      {"{\\rtf1 a\\~b\\_c\\-d}",
       "a\xa0"
       "b-cd"},
      {"{\\rtf1 \\emdash\\lquote x\\rquote}", "\x97\x91x\x92"},
      {"{\\rtf1 a\\unknownword42 b\\*}", "ab"},
      {"{\\rtf1 \\fs99999999999999999999 \\li-99999999999 big}", "big"},
      // Broken input: nothing is lost that a reader can keep, nothing fails.
      {"}}}a{{b", "ab"},
      {"{\\rtf1 x\\", "x"},
      {"{\\rtf1 x\\'", "x"},
      {"{\\rtf1 x\\'g1}", "xg1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToPlainText(Parse(c.rtf)), c.plain) << c.rtf;
  }
}

TEST(RtfReader, RunsCarryBoldColourFontAndSize) {
  // Each letter becomes its own run because the formatting changes before it. A gets its font from
  // \deff0, as no \f precedes it. The colour table opens with an empty entry, so \cf1 is the first
  // colour spelt out.
  const Document document = Parse(
      "{\\rtf1\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}"
      "{\\colortbl ;\\red128\\green0\\blue0;\\red0\\green128\\blue0;}"
      "\\fs16 A\\b B\\b0\\cf1 C\\cf2\\f1\\fs20 D\\cf9 E{\\b\\cf1 F}G\\plain H}");
  ASSERT_EQ(document.paragraphs.size(), 1u);
  const auto& runs = document.paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 8u);
  const auto expect = [&](std::size_t i, const char* text, bool bold, std::optional<Color> color, int size,
                          const char* font) {
    SCOPED_TRACE(text);
    EXPECT_EQ(runs[i].text, text);
    EXPECT_EQ(runs[i].bold, bold);
    EXPECT_EQ(runs[i].color, color);
    EXPECT_EQ(runs[i].fontSizeHalfPoints, size);
    EXPECT_EQ(runs[i].fontName, font);
  };
  expect(0, "A", false, std::nullopt, 16, "Arial");
  expect(1, "B", true, std::nullopt, 16, "Arial");
  expect(2, "C", false, kDarkRed, 16, "Arial");
  expect(3, "D", false, kDarkGreen, 20, "Times New Roman");
  expect(4, "E", false, std::nullopt, 20, "Times New Roman");  // no such colour: the default
  expect(5, "F", true, kDarkRed, 20, "Times New Roman");
  expect(6, "G", false, std::nullopt, 20, "Times New Roman");  // the group's formatting ended
  // \plain drops the size 20 and the second font for 24 half-points (12 points) and the \deff0
  // font.
  expect(7, "H", false, std::nullopt, 24, "Arial");
}

TEST(RtfReader, ParagraphsKeepTheirLeftIndentUntilPard) {
  // b has no \li of its own and keeps the 630 of a; \pard puts c back to 0. The \li90 after the
  // last \par has no text: it neither opens a fifth paragraph nor moves c.
  const Document document = Parse("{\\rtf1 head\\par\\pard\\li630 a\\par b\\par\\pard c\\par\\li90 }");
  ASSERT_EQ(document.paragraphs.size(), 4u);
  const int expected[] = {0, 630, 630, 0};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(document.paragraphs[i].leftIndentTwips, expected[i]) << i;
  EXPECT_EQ(document.paragraphs[3].Text(), "c");
}

TEST(RtfReader, IdentificationReportReadsAsShown) {
  // String 101 as the page fills it in.
  const Document document = Parse(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
      "{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}}\n"
      "{\\colortbl ;\\red128\\green0\\blue0;\\red0\\green128\\blue0;}\n"
      "\\viewkind4\\uc1\\pard\\b\\f0\\fs16 Analyzer Information:\\b0\\par\n"
      "\\pard\\li630 Firmware Version:  \\b 4.0.210\\b0\\par\n"
      "Firmware Date:  Mar  3 2011\\par\n"
      "UI Version:  2.1\\par\n"
      "Hipot Version:  1.1\\par\n"
      "Serial Number:  AB1234567\\par\n"
      "\\pard\\cf2\\f1 The Tester is using an older firmware revision.\\par\n"
      "\\cf1This upgrade is \\b not\\b0  valid for the serial number of this Tester.\\par\n"
      "\\cf1The upgrade should \\b not\\b0  be applied to this Tester.\\par\n"
      "\\cf0\\f0\\fs20\\par\n"
      "}\n");
  // The final newline separates the ninth line from the empty tenth paragraph. The raw line feeds
  // between the RTF lines add nothing.
  EXPECT_EQ(ToPlainText(document),
            "Analyzer Information:\n"
            "Firmware Version:  4.0.210\n"
            "Firmware Date:  Mar  3 2011\n"
            "UI Version:  2.1\n"
            "Hipot Version:  1.1\n"
            "Serial Number:  AB1234567\n"
            "The Tester is using an older firmware revision.\n"
            "This upgrade is not valid for the serial number of this Tester.\n"
            "The upgrade should not be applied to this Tester.\n");
  // Nine lines and the empty one that the last \par ends, as a rich edit
  // holds them.
  const auto& paragraphs = document.paragraphs;
  ASSERT_EQ(paragraphs.size(), 10u);
  EXPECT_TRUE(paragraphs[9].runs.empty());
  EXPECT_TRUE(paragraphs[0].runs.at(0).bold);
  EXPECT_EQ(paragraphs[0].runs.at(0).fontSizeHalfPoints, 16);
  EXPECT_EQ(paragraphs[0].leftIndentTwips, 0);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(paragraphs[i].leftIndentTwips, 630) << i;
  // The label and the bold version number; the \b0 right before \par leaves no empty third run.
  ASSERT_EQ(paragraphs[1].runs.size(), 2u);
  EXPECT_FALSE(paragraphs[1].runs[0].bold);
  EXPECT_TRUE(paragraphs[1].runs[1].bold);
  EXPECT_EQ(paragraphs[6].leftIndentTwips, 0);
  EXPECT_EQ(paragraphs[6].runs.at(0).color, kDarkGreen);
  // Bold splits this line into several runs, and \b0 must end the bold without touching the
  // colour.
  for (const auto& run : paragraphs[7].runs) EXPECT_EQ(run.color, kDarkRed) << run.text;
  EXPECT_EQ(paragraphs[8].runs.at(0).color, kDarkRed);

  // The indent of 630 twips becomes four blanks, written before the line's first run.
  const std::string ansiStart =
      "\x1b[1mAnalyzer Information:\x1b[0m\n"
      "    Firmware Version:  \x1b[1m4.0.210\x1b[0m\n"
      "    Firmware Date:  Mar  3 2011\n";
  EXPECT_EQ(ToAnsiText(document).substr(0, ansiStart.size()), ansiStart);
}

// Code may therefore read paragraphs[0] without asking whether there is one. A lone \par ends that
// first paragraph and adds no second.
TEST(RtfReader, DocumentsWithoutTextStillHaveTheirOneParagraph) {
  for (const char* rtf : {"", "{\\rtf1 }", "{\\rtf1 {\\fonttbl{\\f0 Arial;}}}"}) {
    EXPECT_EQ(Parse(rtf).paragraphs.size(), 1u) << rtf;
  }
  EXPECT_EQ(Parse("{\\rtf1 \\par}").paragraphs.size(), 1u);
  EXPECT_EQ(Parse("{\\rtf1 a\\par b}").paragraphs.size(), 2u);
}

// Indents are held to 31680 twips (22 inches) either way and sizes to 3276 half-points (1638
// points). A negative size is not clamped to the nearest bound: it leaves the default 24.
TEST(RtfReader, HugeParametersSaturateAndIndentsAndSizesStayBounded) {
  const struct {
    const char* rtf;
    int indentTwips;
    int fontSizeHalfPoints;
  } cases[] = {
      {"{\\rtf1\\li2147483647 x}", 31680, 24},   {"{\\rtf1\\li99999999999999999999999 x}", 31680, 24},
      {"{\\rtf1\\li-2147483648 x}", -31680, 24}, {"{\\rtf1\\li-99999999999999999999 x}", -31680, 24},
      {"{\\rtf1\\li31680 x}", 31680, 24},        {"{\\rtf1\\li630\\fs16 x}", 630, 16},
      {"{\\rtf1\\fs2147483647 x}", 0, 3276},     {"{\\rtf1\\fs99999999999999999999 x}", 0, 3276},
      {"{\\rtf1\\fs-2147483648 x}", 0, 24},
  };
  for (const auto& c : cases) {
    const Document document = Parse(c.rtf);
    ASSERT_EQ(document.paragraphs.size(), 1u) << c.rtf;
    EXPECT_EQ(document.paragraphs[0].leftIndentTwips, c.indentTwips) << c.rtf;
    EXPECT_EQ(document.paragraphs[0].runs.at(0).fontSizeHalfPoints, c.fontSizeHalfPoints) << c.rtf;
  }
  // Other parameters saturate without harm: a huge colour, font, \uc, \u.
  EXPECT_EQ(ToPlainText(Parse("{\\rtf1\\cf99999999999 a\\f-99999999999 b\\uc99999999999 \\u99999999999 c}")), "ab?");

  // A terminal shows at most 40 columns of indent, however many paragraphs
  // ask for more: 5.7 KB of such text stays small.
  EXPECT_EQ(ToAnsiText(Parse("{\\rtf1\\li2147483647 x}")), std::string(40, ' ') + "x");
  // Each round adds 20 bytes, which makes 285 paragraphs. At 40 blanks, the x and a newline each,
  // the output is about 12,000 bytes, far below the limit.
  std::string many = "{\\rtf1 ";
  while (many.size() < 5700) many += "\\li2147483647 x\\par ";
  EXPECT_LT(ToAnsiText(Parse(many + "}")).size(), 200'000u);
}

TEST(RtfReader, AnsiTextMapsColoursToTheStandardTerminalOnes) {
  // Each run with codes closes with a reset, so nothing leaks into the newline or the next run.
  // The tab comes before \cf3 and is still green. Pure blue maps to bright blue (94), black gets
  // no colour code, and the unformatted n, which follows \b0, is black too and so has no codes at
  // all.
  const Document document = Parse(
      "{\\rtf1{\\colortbl ;\\red128\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;"
      "\\red0\\green0\\blue0;}\\cf1 r\\cf2 g\\par\\tab\\cf3\\b b\\cf4 k\\b0 n}");
  EXPECT_EQ(ToAnsiText(document),
            "\x1b[31mr\x1b[0m\x1b[32mg\x1b[0m\n\x1b[32m\t\x1b[0m\x1b[1;94mb\x1b[0m\x1b[1mk\x1b[0mn");
}

}  // namespace
