#include "platform/rtf.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace platform::rtf {
namespace {

// Where the text of the current group goes.
enum class Destination { Body, FontTable, ColorTable, Skip };

// Character and paragraph formatting, saved by '{' and restored by '}'.
struct State {
  Destination destination = Destination::Body;
  bool bold = false;
  int colorIndex = 0;
  int fontIndex = -1;  // -1: the document's default font (\deff)
  int fontSizeHalfPoints = kDefaultFontSizeHalfPoints;
  int leftIndentTwips = 0;
  int unicodeSkip = 1;  // \uc: fallback characters that follow a \u
};

// Groups whose content is never shown. Anything else unknown is read as if
// it were body text, which is what a rich edit does with it too.
constexpr std::array<std::string_view, 20> kSkippedDestinations = {
    "stylesheet", "info",    "pict",    "header",  "headerl",  "headerr",   "headerf",
    "footer",     "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable",
    "rsidtbl",    "filetbl", "revtbl",  "object",  "fldinst",  "nonshppict"};

// Windows code page 1252 bytes for the named special characters.
constexpr std::array<std::pair<std::string_view, char>, 7> kSpecialCharacters = {{
    {"emdash", '\x97'},
    {"endash", '\x96'},
    {"bullet", '\x95'},
    {"lquote", '\x91'},
    {"rquote", '\x92'},
    {"ldblquote", '\x93'},
    {"rdblquote", '\x94'},
}};

// Control words longer than this are not RTF; the rest of their letters is
// consumed and ignored.
constexpr std::size_t kMaxControlWordLetters = 32;
// A parameter is a signed 16- or 32-bit number; more digits only saturate.
constexpr int kMaxParameter = std::numeric_limits<int>::max();
// What a paragraph's left indent and a font size can be, whatever the text
// says: 22 inches (the widest page a word processor offers) and 1638 points.
// Beyond them nothing is shown differently, but the numbers would overflow
// the arithmetic of whoever draws them and blow up a terminal rendering.
constexpr int kMaxLeftIndentTwips = 22 * 1440;
constexpr int kMaxFontSizeHalfPoints = 3276;
// The terminal rendering indents by at most this many columns: beyond half
// a terminal's width there is no room left for the text.
constexpr int kMaxTerminalIndentColumns = 40;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class Reader {
 public:
  explicit Reader(std::string_view input) : m_input(input) {}

  Document Read() {
    while (m_position < m_input.size()) {
      const char c = m_input[m_position++];
      switch (c) {
        case '{':
          m_stack.push_back(m_state);
          break;
        case '}':
          CloseGroup();
          break;
        case '\\':
          ReadControl();
          break;
        case '\r':
        case '\n':
        case '\0':
          break;  // line structure of the RTF text itself, not of the document
        default:
          Text(c);
          break;
      }
    }
    // The last \par ends the last paragraph: only text after it makes one
    // more (an empty document still has its one empty paragraph).
    if (!m_paragraph.runs.empty() || m_document.paragraphs.empty()) {
      m_document.paragraphs.push_back(std::move(m_paragraph));
    }
    return std::move(m_document);
  }

 private:
  void CloseGroup() {
    if (m_state.destination == Destination::FontTable) CommitFontName();
    if (m_stack.empty()) return;  // an unmatched '}' closes nothing
    m_state = m_stack.back();
    m_stack.pop_back();
  }

  void ReadControl() {
    if (m_position >= m_input.size()) return;
    const char first = m_input[m_position];
    if (!IsLetter(first)) {
      ++m_position;
      ControlSymbol(first);
      return;
    }
    const std::size_t start = m_position;
    while (m_position < m_input.size() && IsLetter(m_input[m_position])) ++m_position;
    const std::string_view word = m_input.substr(start, std::min(m_position - start, kMaxControlWordLetters));

    std::optional<int> parameter;
    bool negative = false;
    if (m_position + 1 < m_input.size() && m_input[m_position] == '-' && IsDigit(m_input[m_position + 1])) {
      negative = true;
      ++m_position;
    }
    if (m_position < m_input.size() && IsDigit(m_input[m_position])) {
      long long value = 0;
      while (m_position < m_input.size() && IsDigit(m_input[m_position])) {
        value = std::min<long long>(value * 10 + (m_input[m_position] - '0'), kMaxParameter);
        ++m_position;
      }
      parameter = static_cast<int>(negative ? -value : value);
    }
    // One blank after a control word only delimits it.
    if (m_position < m_input.size() && m_input[m_position] == ' ') ++m_position;
    ControlWord(word, parameter);
  }

  void ControlSymbol(char symbol) {
    switch (symbol) {
      case '\\':
      case '{':
      case '}':
        Text(symbol);
        break;
      case '\'': {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_position < m_input.size() && HexValue(m_input[m_position]) >= 0) {
          value = value * 16 + HexValue(m_input[m_position++]);
          ++digits;
        }
        if (digits > 0) Text(static_cast<char>(value));
        break;
      }
      case '~':
        Text('\xA0');  // non-breaking space
        break;
      case '_':
        Text('-');  // non-breaking hyphen
        break;
      case '*':
        // Marks a destination that a reader may ignore: this reader ignores all.
        m_state.destination = Destination::Skip;
        break;
      case '\r':
      case '\n':
        ControlWord("par", std::nullopt);
        break;
      default:
        break;  // optional hyphen, formula character, index entries
    }
  }

  void ControlWord(std::string_view word, std::optional<int> parameter) {
    if (word == "fonttbl") {
      m_state.destination = Destination::FontTable;
      return;
    }
    if (word == "colortbl") {
      m_state.destination = Destination::ColorTable;
      m_colors.clear();
      m_pendingColor.reset();
      return;
    }
    if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) != kSkippedDestinations.end()) {
      m_state.destination = Destination::Skip;
      return;
    }
    switch (m_state.destination) {
      case Destination::Skip:
        return;
      case Destination::FontTable:
        if (word == "f") {
          CommitFontName();
          m_fontTableNumber = parameter.value_or(0);
        }
        return;
      case Destination::ColorTable: {
        const auto component = static_cast<std::uint8_t>(std::clamp(parameter.value_or(0), 0, 255));
        if (word == "red") PendingColor().red = component;
        if (word == "green") PendingColor().green = component;
        if (word == "blue") PendingColor().blue = component;
        return;
      }
      case Destination::Body:
        break;
    }
    BodyControlWord(word, parameter);
  }

  void BodyControlWord(std::string_view word, std::optional<int> parameter) {
    if (word == "par" || word == "line") {
      EndParagraph();
    } else if (word == "pard") {
      m_state.leftIndentTwips = 0;
    } else if (word == "plain") {
      m_state.bold = false;
      m_state.colorIndex = 0;
      m_state.fontIndex = -1;
      m_state.fontSizeHalfPoints = kDefaultFontSizeHalfPoints;
    } else if (word == "b") {
      m_state.bold = parameter.value_or(1) != 0;
    } else if (word == "cf") {
      m_state.colorIndex = parameter.value_or(0);
    } else if (word == "f") {
      m_state.fontIndex = parameter.value_or(0);
    } else if (word == "fs") {
      const int size = parameter.value_or(kDefaultFontSizeHalfPoints);
      m_state.fontSizeHalfPoints = size > 0 ? std::min(size, kMaxFontSizeHalfPoints) : kDefaultFontSizeHalfPoints;
    } else if (word == "li") {
      m_state.leftIndentTwips = std::clamp(parameter.value_or(0), -kMaxLeftIndentTwips, kMaxLeftIndentTwips);
    } else if (word == "tab") {
      Text('\t');
    } else if (word == "deff") {
      m_defaultFont = parameter.value_or(0);
    } else if (word == "uc") {
      m_state.unicodeSkip = std::max(0, parameter.value_or(1));
    } else if (word == "u") {
      int code = parameter.value_or(0);
      if (code < 0) code += 65536;  // written as a signed 16-bit number
      Text(code >= 0 && code <= 0xFF ? static_cast<char>(code) : '?');
      m_skipFallback = m_state.unicodeSkip;
    } else {
      for (const auto& [name, byte] : kSpecialCharacters) {
        if (word == name) Text(byte);
      }
    }
  }

  void Text(char byte) {
    switch (m_state.destination) {
      case Destination::Skip:
        return;
      case Destination::FontTable:
        if (byte == ';') {
          CommitFontName();
        } else {
          m_fontTableName += byte;
        }
        return;
      case Destination::ColorTable:
        if (byte == ';') {
          m_colors.push_back(m_pendingColor);
          m_pendingColor.reset();
        }
        return;
      case Destination::Body:
        break;
    }
    if (m_skipFallback > 0) {
      --m_skipFallback;
      return;
    }
    Run format = CurrentFormat();
    if (m_paragraph.runs.empty() || !SameFormat(m_paragraph.runs.back(), format)) {
      m_paragraph.runs.push_back(std::move(format));
    }
    m_paragraph.runs.back().text += byte;
    m_paragraph.leftIndentTwips = m_state.leftIndentTwips;
  }

  void EndParagraph() {
    m_skipFallback = 0;
    m_paragraph.leftIndentTwips = m_state.leftIndentTwips;
    m_document.paragraphs.push_back(std::move(m_paragraph));
    m_paragraph = Paragraph{};
    m_paragraph.leftIndentTwips = m_state.leftIndentTwips;
  }

  Run CurrentFormat() const {
    Run run;
    run.bold = m_state.bold;
    if (m_state.colorIndex > 0 && static_cast<std::size_t>(m_state.colorIndex) < m_colors.size()) {
      run.color = m_colors[static_cast<std::size_t>(m_state.colorIndex)];
    }
    run.fontSizeHalfPoints = m_state.fontSizeHalfPoints;
    const auto font = m_fonts.find(m_state.fontIndex >= 0 ? m_state.fontIndex : m_defaultFont);
    if (font != m_fonts.end()) run.fontName = font->second;
    return run;
  }

  static bool SameFormat(const Run& a, const Run& b) {
    return a.bold == b.bold && a.color == b.color && a.fontSizeHalfPoints == b.fontSizeHalfPoints &&
           a.fontName == b.fontName;
  }

  Color& PendingColor() {
    if (!m_pendingColor) m_pendingColor = Color{};
    return *m_pendingColor;
  }

  void CommitFontName() {
    const std::string name = Trimmed(m_fontTableName);
    if (!name.empty()) m_fonts[m_fontTableNumber] = name;
    m_fontTableName.clear();
  }

  std::string_view m_input;
  std::size_t m_position = 0;
  State m_state;
  std::vector<State> m_stack;
  Document m_document;
  Paragraph m_paragraph;
  int m_skipFallback = 0;

  std::map<int, std::string> m_fonts;
  int m_defaultFont = 0;
  int m_fontTableNumber = 0;
  std::string m_fontTableName;

  // Entry 0 is usually empty: "the default colour".
  std::vector<std::optional<Color>> m_colors;
  std::optional<Color> m_pendingColor;
};

// SGR colour code of the nearest of the eight standard terminal colours, the
// bright variant for a colour with a strong component. Black stays the
// terminal's default colour, which is readable on dark and light backgrounds.
std::optional<int> TerminalColorCode(const Color& color) {
  constexpr int kPresent = 64;  // below this a component counts as off
  constexpr int kBright = 192;  // from this on the colour counts as bright
  const int index =
      (color.red >= kPresent ? 1 : 0) | (color.green >= kPresent ? 2 : 0) | (color.blue >= kPresent ? 4 : 0);
  if (index == 0) return std::nullopt;
  const bool bright = std::max({color.red, color.green, color.blue}) >= kBright;
  return (bright ? 90 : 30) + index;
}

}  // namespace

std::string Paragraph::Text() const {
  std::string text;
  for (const Run& run : runs) text += run.text;
  return text;
}

bool IsRtf(std::string_view text) { return text.starts_with("{\\rtf"); }

Document Parse(std::string_view rtf) { return Reader(rtf).Read(); }

std::string ToPlainText(const Document& document) {
  std::string text;
  for (std::size_t i = 0; i < document.paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    text += document.paragraphs[i].Text();
  }
  return text;
}

std::string ToAnsiText(const Document& document) {
  std::string text;
  for (std::size_t i = 0; i < document.paragraphs.size(); ++i) {
    const Paragraph& paragraph = document.paragraphs[i];
    if (i > 0) text += '\n';
    if (paragraph.runs.empty()) continue;
    const long long indent = std::max(0, paragraph.leftIndentTwips);
    const long long columns = (indent + kTwipsPerTerminalColumn / 2) / kTwipsPerTerminalColumn;
    text.append(static_cast<std::size_t>(std::min<long long>(columns, kMaxTerminalIndentColumns)), ' ');
    for (const Run& run : paragraph.runs) {
      std::string codes;
      if (run.bold) codes = "1";
      if (run.color) {
        if (const auto code = TerminalColorCode(*run.color)) {
          if (!codes.empty()) codes += ';';
          codes += std::to_string(*code);
        }
      }
      if (codes.empty()) {
        text += run.text;
      } else {
        text += "\x1b[" + codes + "m" + run.text + "\x1b[0m";
      }
    }
  }
  return text;
}

}  // namespace platform::rtf
