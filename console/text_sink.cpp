// Human output. On a terminal: paragraphs wrapped at word boundaries, bold and
// colours, the progress bar on one line redrawn in place beneath everything
// else, the terminal bell for the wizard's sounds. Into a pipe or a file:
// the same lines without escape sequences, and a progress line every tenth.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/rich_text.h"
#include "console/sink.h"
#include "console/terminal.h"
#include "pages/progress_meter.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace console {
namespace {

using platform::LoadString;

// Wrapping stops at this width even on a wide terminal: long lines are hard
// to read.
constexpr int kMaxTextColumns = 100;
constexpr std::string_view kLogPrefix = "  | ";
// Below this width the bar is left out and only the figures are shown.
constexpr int kBarMinimum = 10;
constexpr int kBarMaximum = 40;
// Without a terminal, one progress line per tenth of the stage.
constexpr int kPlainProgressSteps = 10;

using Style = TextStyle;

// Splits a paragraph at blanks so that no line is longer than `width`
// characters (a longer word stands on a line of its own).
std::vector<std::string> Wrap(const std::string& text, int width) {
  // A blank at index `width` may still be the cut, since the line before it is then exactly
  // `width` long. With width 11, "hello brave world" is cut at index 11 into "hello brave" and
  // "world". A width of 0 or less turns wrapping off and splits at line feeds only. Empty text
  // gives one empty line, so that a caller still prints a line for it.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (width <= 0) {
      lines.push_back(paragraph);
    } else {
      while (static_cast<int>(paragraph.size()) > width) {
        std::size_t cut = paragraph.rfind(' ', static_cast<std::size_t>(width));
        // No usable blank within the width: take the first one after it, so the long word stays
        // whole. If there is none either, the rest goes out as it is.
        if (cut == std::string::npos || cut == 0) cut = paragraph.find(' ', static_cast<std::size_t>(width));
        if (cut == std::string::npos) break;
        lines.push_back(paragraph.substr(0, cut));
        // The blanks at the cut are dropped, so the next line starts with a word. The cut is never
        // at 0 here, so the paragraph gets shorter on each pass and the loop ends.
        const std::size_t next = paragraph.find_first_not_of(' ', cut);
        paragraph = next == std::string::npos ? std::string() : paragraph.substr(next);
      }
      lines.push_back(paragraph);
    }
    start = end + 1;
  }
  return lines;
}

std::string Bytes(long long count) { return progress::FormatBytes(count); }

std::string Duration(double seconds) { return progress::FormatDuration(seconds); }

// Whole percent of the stage, rounded down and kept within 0 to 100 even when the position lies
// outside the stage: lower 100, upper 300 and position 150 give 50 * 100 / 200 = 25. The sums are
// done in long long so that the differences and the product do not overflow an int. An empty span
// counts as complete.
int Percent(const ProgressState& progress) {
  const long long span = static_cast<long long>(progress.upper) - progress.lower;
  if (span <= 0) return 100;
  const long long done = std::clamp<long long>(static_cast<long long>(progress.position) - progress.lower, 0, span);
  return static_cast<int>(done * 100 / span);
}

// Each output goes through the same order: finish the pending log text, take the progress line
// away, write, draw the progress line again. Line() does this for ordinary text; methods that
// write in another way have to keep the order themselves.
class TextSink final : public Sink {
 public:
  // Asking depends on standard input, styling and redrawing on standard output, so a run with its
  // output in a file can still take answers.
  TextSink() : m_terminal(CursorTerminal()), m_colours(ColoursWanted()), m_canAsk(IsTerminal(kStandardInput)) {}

  ~TextSink() override {
    FlushLog();
    FinishTransient();
  }

  void Notice(const std::string& text) override { Paragraph(text, Style::Plain); }
  // Goes to standard error, so it cannot use Line(), but the progress line on standard output must
  // still make way for it when both are the same screen.
  void Warning(const std::string& text) override {
    FlushLog();
    HideTransient();
    WriteOut(kStandardError, PrintableText(text) + "\n");
    Redraw();
  }

  void Title(const std::string& text) override {
    // A blank line sets the title apart, except when it is the first thing on standard output.
    if (m_written) Write("\n");
    Paragraph(text, Style::Bold);
  }

  void Page(PageIndex) override {
    FlushLog();
    FinishTransient();
    m_lastPlainPercent = -1;
    Write("\n");
  }

  void Welcome(const std::string& text) override { Paragraph(text, Style::Plain); }

  void Details(const std::string& richText) override {
    const std::string details = RichTextForTerminal(richText, m_colours);
    if (details.empty()) return;
    Write("\n");
    // The text may already hold escape sequences, so it must go through Block(): Paragraph() would
    // make them visible, showing ESC as ^[.
    Block(details);
  }

  void Ports(const std::vector<PortEntry>& ports) override {
    Write("\n");
    Paragraph(LoadString(res::IDS_CONSOLE_PORTS_HEADING), Style::Bold);
    // The first pass finds the widest name, the second pads each name to it so that the paths line
    // up. Line() is used rather than Paragraph(), as wrapping would break the columns.
    std::size_t nameWidth = 0;
    for (const PortEntry& port : ports) nameWidth = std::max(nameWidth, PrintableText(port.displayName).size());
    for (const PortEntry& port : ports) {
      char number[16];
      std::snprintf(number, sizeof number, "%3d  ", port.number);
      std::string name = PrintableText(port.displayName);
      name.resize(std::max(nameWidth, name.size()), ' ');
      std::string line = std::string(port.preselected ? "  *" : "   ") + number + name + "  " +
                         Styled(PrintableText(port.openPath), Style::Dim);
      Line(port.preselected ? Styled(line, Style::Bold) : line);
    }
  }

  void PortChosen(const PortEntry& port) override {
    Paragraph(platform::Format(LoadString(res::IDS_CONSOLE_PORT_CHOSEN), {port.displayName + "  " + port.openPath}),
              Style::Bold);
  }

  void Status(PageIndex, const std::string& text) override { Paragraph(text, Style::Status); }

  void Report(const std::string& richText) override {
    Write("\n");
    Block(RichTextForTerminal(richText, m_colours));
  }

  void Info(const std::string& text) override { Paragraph(text, Style::Plain); }

  void Progress(const ProgressState& progress) override {
    if (progress.upper <= progress.lower) return;  // no stage yet
    if (progress.stage != m_stage) {
      // A new stage: the last one's bar stays where it stood, on its own
      // line, and the new one starts from its own beginning. The install
      // wait's estimate takes the place of its stream's bar.
      if (!progress.estimate) FinishTransient();
      m_stage = progress.stage;
      m_lastPlainPercent = -1;
    }
    if (m_terminal) {
      // One column less than the terminal has, so that the line does not reach the last column and
      // wrap; a wrapped line could not be redrawn in place.
      m_transient = ProgressLine(progress, TerminalColumns(kStandardOutput) - 1);
      Redraw();
      if (progress.final) FinishTransient();
      return;
    }
    // The tenth reached, 0 to 10: 37 percent gives 37 * 10 / 100 = 3. A line is printed only when
    // the tenth changes, or for the final state.
    const int step = Percent(progress) * kPlainProgressSteps / 100;
    if (step == m_lastPlainPercent && !progress.final) return;
    // Once something was printed for this stage, a position back at its start is not worth another
    // line.
    if (progress.position <= progress.lower && m_lastPlainPercent >= 0 && !progress.final) return;
    m_lastPlainPercent = step;
    Line(ProgressLine(progress, 0));
  }

  // Text comes in pieces of any length, and CR, LF and CR LF each end one line. The CR is
  // remembered in a member because its LF may only come with the next call: "ab\r" followed by
  // "\ncd" ends the line "ab" once and leaves "cd" pending.
  void Log(const std::string& text) override {
    for (const char c : text) {
      if (c == '\n' && m_logAfterCarriageReturn) {
        m_logAfterCarriageReturn = false;
        continue;
      }
      m_logAfterCarriageReturn = c == '\r';
      if (c == '\r' || c == '\n') {
        EndLogLine();
      } else {
        m_logPartial += c;
      }
    }
    // A long run without a line end (progress dots) is shown in pieces.
    if (static_cast<int>(m_logPartial.size()) >= TextColumns() - static_cast<int>(kLogPrefix.size())) FlushLog();
  }

  void MessageBox(const std::string& text, const std::string& caption, platform::UINT type) override {
    // `type` carries the buttons and other flags as well, so only the icon bits choose the style.
    // Other icons, or none, give bold.
    const platform::UINT icon = type & platform::MB_ICONMASK;
    const Style style = icon == platform::MB_ICONERROR     ? Style::Bad
                        : icon == platform::MB_ICONWARNING ? Style::Warning
                                                           : Style::Bold;
    Paragraph(caption + ": " + text, style);
  }

  void Question(const std::string& text) override { Paragraph(text, Style::Bold); }

  void Answer(bool yes, AnswerSource source) override {
    const std::string answer = LoadString(yes ? res::IDS_CONSOLE_YES : res::IDS_CONSOLE_NO);
    switch (source) {
      case AnswerSource::User:
        break;  // the terminal has echoed it
      case AnswerSource::Option:
        Line("  " + platform::Format(LoadString(res::IDS_CONSOLE_ANSWERED_BY_OPTION), {answer}));
        break;
      case AnswerSource::NoTerminal:
        Line("  " + platform::Format(LoadString(res::IDS_CONSOLE_ANSWERED_NO_TERMINAL), {answer}));
        break;
      case AnswerSource::Interrupted:
      case AnswerSource::EndOfInput:
        Line("  " + answer);
        break;
    }
  }

  void Checked(const std::string& checkBoxText) override {
    Paragraph(platform::Format(LoadString(res::IDS_CONSOLE_FORCE_TICKED), {checkBoxText}), Style::Plain);
  }

  void Beep(platform::UINT) override {
    // In a file or a pipe the bell would only be a stray control byte.
    if (m_terminal) Write("\a");
  }

  void Button(const char*) override {}

  void Cancelling(bool deferred) override {
    Paragraph(LoadString(deferred ? res::IDS_CONSOLE_CANCEL_LATER : res::IDS_CONSOLE_CANCELLING), Style::Warning);
  }

  void Result(Outcome outcome, const std::string& advice, const std::string& reason) override {
    // The progress line is finished, not just hidden, so that it stays above the result and is not
    // drawn again beneath it.
    FlushLog();
    FinishTransient();
    if (!reason.empty()) Paragraph(reason, Style::Bad);
    if (!advice.empty()) Paragraph(advice, Style::Plain);
    const int status = ExitStatusOf(outcome);
    Write("\n");
    Paragraph(platform::Format(LoadString(res::IDS_CONSOLE_EXIT_STATUS), {status, LoadString(OutcomeTextId(outcome))}),
              status == 0 ? Style::Good : Style::Bad);
  }

  bool CanAsk() const override { return m_canAsk; }

  // Ends without a line feed, so that the answer is typed behind the question. The progress line
  // is taken away but its text is kept, and the next printed line brings it back.
  void Prompt(const std::string& text) override {
    FlushLog();
    HideTransient();
    Write(Styled(PrintableText(text), Style::Bold));
    m_transientShown = false;
  }

  void PromptDone(bool lineEntered) override {
    // An entered line was ended by the echo of the Enter key; after an interrupt or the end of the
    // input the cursor still stands behind the question.
    if (!lineEntered) Write("\n");
  }

 private:
  // Asked anew each time, so a resized window takes effect with the next text. 80 columns give 79,
  // 200 give the limit of 100.
  int TextColumns() const {
    return m_terminal ? std::min(TerminalColumns(kStandardOutput) - 1, kMaxTextColumns) : kMaxTextColumns;
  }

  // The reset at the end switches off every attribute, so no style runs on into the next output.
  std::string Styled(const std::string& text, Style style) const {
    if (!m_colours || style == Style::Plain) return text;
    return std::string(StyleCode(style)) + text + "\x1b[0m";
  }

  // A paragraph of the wizard's (Latin-1) text, wrapped on a terminal.
  void Paragraph(const std::string& text, Style style) {
    for (const std::string& line : Wrap(PrintableText(text), m_terminal ? TextColumns() : 0)) Line(Styled(line, style));
  }

  // Lines already made printable (and styled); blank lines at the end left out.
  void Block(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
      lines.push_back(line);
      start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::string& line : lines) Line(line);
  }

  // FlushLog() comes first so that log text received earlier also appears earlier. It writes
  // through EndLogLine(), which must not call Line(), or the two would call each other.
  void Line(const std::string& printable) {
    FlushLog();
    HideTransient();
    Write(printable + "\n");
    Redraw();
  }

  void EndLogLine() {
    const bool blank = m_logPartial.empty();
    // Of several blank log lines in a row only the first is shown.
    if (!(blank && m_lastLogBlank)) {
      std::string line = std::string(kLogPrefix) + PrintableText(m_logPartial);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      HideTransient();
      Write(Styled(line, Style::Dim) + "\n");
      Redraw();
    }
    m_lastLogBlank = blank;
    m_logPartial.clear();
  }

  void FlushLog() {
    // Does nothing without pending text, so a flush never adds a blank log line.
    if (!m_logPartial.empty()) EndLogLine();
  }

  // Builds the bar and its figures for `width` columns, or the figures alone when `width` is 0, as
  // for plain output. An estimate has no byte counts, a rate of 0 is left out, and so is a
  // negative time left.
  std::string ProgressLine(const ProgressState& progress, int width) const {
    const int percent = Percent(progress);
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
    std::string figures = percentText;
    if (!progress.estimate) {
      figures += "  " + platform::Format(LoadString(res::IDS_CONSOLE_PROGRESS),
                                         {Bytes(static_cast<long long>(progress.position) - progress.lower),
                                          Bytes(static_cast<long long>(progress.upper) - progress.lower)});
    }
    if (progress.bytesPerSecond > 0) figures += "  " + Bytes(std::llround(progress.bytesPerSecond)) + "/s";
    if (progress.secondsLeft >= 0 && !progress.final) {
      figures += "  " + platform::Format(LoadString(res::IDS_CONSOLE_PROGRESS_LEFT), {Duration(progress.secondsLeft)});
    }
    if (width <= 0) return figures;
    // The 3 stands for the two brackets and the blank behind them. With width 79 and 30 characters
    // of figures, 46 columns remain and the bar takes its maximum of 40.
    int barWidth = std::clamp(width - static_cast<int>(figures.size()) - 3, 0, kBarMaximum);
    if (barWidth < kBarMinimum) {
      // Cut to the width, since a longer line would wrap and could not be erased as one line.
      figures.resize(std::min<std::size_t>(figures.size(), static_cast<std::size_t>(std::max(width, 0))));
      return figures;
    }
    // At 50 percent a bar of 40 gets 20 '=', the '>' and 19 blanks; at 100 percent it is all '='
    // with no room for the '>'.
    const int filled = percent * barWidth / 100;
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '=');
    if (filled < barWidth) bar += '>' + std::string(static_cast<std::size_t>(barWidth - filled - 1), ' ');
    bar += "] ";
    return bar + figures;
  }

  // The progress line stays beneath everything else on a terminal: it is
  // taken away before a line is printed and drawn again after it.
  void HideTransient() {
    // Back to the first column, then erase to the end of the line. The text stays in m_transient
    // for Redraw().
    if (m_transientShown) Write("\r\x1b[K");
    m_transientShown = false;
  }

  void Redraw() {
    if (!m_terminal || m_transient.empty()) return;
    // Erasing after the text removes what is left of a longer line drawn before.
    Write("\r" + Styled(m_transient, Style::Bold) + "\x1b[K");
    m_transientShown = true;
  }

  // Leaves the progress line where it stands, as a line of its own.
  void FinishTransient() {
    if (m_transientShown) Write("\n");
    m_transientShown = false;
    // Clearing the text is what keeps later lines from drawing the finished bar again.
    m_transient.clear();
  }

  void Write(const std::string& text) {
    WriteOut(kStandardOutput, text);
    m_written = true;
  }

  const bool m_terminal;
  const bool m_colours;
  const bool m_canAsk;
  // The progress line as last built, without its style; empty when there is none, and in output
  // that is not a terminal.
  std::string m_transient;
  // Whether that line is on the screen now, with the cursor on it; false while it is hidden for
  // other output.
  bool m_transientShown = false;
  // The last tenth printed in plain output, not a percentage; -1 before the first line of a stage
  // or page.
  int m_lastPlainPercent = -1;
  int m_stage = 0;
  // Log text received since the last line end or flush.
  std::string m_logPartial;
  bool m_logAfterCarriageReturn = false;
  bool m_lastLogBlank = false;
  bool m_written = false;
};

}  // namespace

std::unique_ptr<Sink> MakeTextSink() { return std::make_unique<TextSink>(); }

void PrintJsonPortList(const std::vector<PortEntry>& ports);  // json_sink.cpp

void PrintPortList(const std::vector<PortEntry>& ports, bool json) {
  if (json) {
    PrintJsonPortList(ports);
    return;
  }
  // Columns separated by two blanks, each as wide as its widest cell.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> heading;
  const std::string headingText = LoadString(res::IDS_CONSOLE_LIST_HEADING);
  // The heading is one text with its columns separated by tabs. Its number of cells sets how many
  // widths are measured, so a column added to the rows below needs one in that text too.
  for (std::size_t start = 0;;) {
    const std::size_t tab = headingText.find('\t', start);
    heading.push_back(headingText.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  rows.push_back(heading);
  for (const PortEntry& port : ports) {
    rows.push_back({PrintableText(port.displayName), PrintableText(port.openPath),
                    LoadString(port.onUsb ? res::IDS_CONSOLE_YES : res::IDS_CONSOLE_NO),
                    PrintableText(port.description)});
  }
  std::vector<std::size_t> widths(heading.size(), 0);
  for (const auto& row : rows) {
    for (std::size_t column = 0; column < row.size() && column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      std::string cell = row[column];
      // The last cell is not padded, as nothing follows it.
      if (column + 1 < row.size()) cell.resize(std::max(widths[column], cell.size()), ' ');
      line += cell + (column + 1 < row.size() ? "  " : "");
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    WriteOut(kStandardOutput, line + "\n");
  }
}

}  // namespace console
