/*
 * Writes the station's news to standard output in one of three forms, chosen when the view is
 * made: a table redrawn in place, plain lines, or JSON lines. The views are told of a row by its
 * index and look the rest up in the station, which they hold by reference, so the station must
 * outlive them. The table view marks itself stale on a change and draws at the next Refresh; the
 * other two write as news comes and remember a little for each row so as not to repeat it. Text is
 * cut and padded before colour codes go on, because those would count as width.
 */
#include "station/console_view.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "console/sink.h"
#include "console/terminal.h"
#include "pages/progress_meter.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace station {
namespace {

using console::kStandardOutput;
using console::WriteOut;
using OrderedJson = nlohmann::ordered_json;

// Without a terminal, one progress line per tenth of a stage.
constexpr int kPlainProgressSteps = 10;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Resource strings are converted to UTF-8 here, the encoding that Width and Fit count in and that
// all three views write.
std::string Text(int id) { return platform::Latin1ToUtf8(platform::LoadString(id)); }

// Characters of a UTF-8 text (what a terminal column holds, near enough:
// the tester's texts and ours are Latin-1 at heart).
std::size_t Width(const std::string& text) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, of which C3
  // counts and A9 does not, so it is one character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// At most `width` characters, cut with an ellipsis.
std::string Fit(const std::string& text, std::size_t width) {
  if (Width(text) <= width) return text;
  // Without this, `width - 1` below would wrap round to a huge number and nothing would be cut.
  if (width == 0) return {};
  std::string cut;
  std::size_t characters = 0;
  for (const char c : text) {
    const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // Only a character's first byte is counted and can stop the loop, so a multi-byte character is
    // kept whole or dropped whole. "abcdef" at width 4 keeps "abc", stops at "d" (4 > 3) and
    // becomes "abc…", again 4 characters.
    if (starts && ++characters > width - 1) break;
    cut += c;
  }
  return cut + kEllipsis;
}

std::string Pad(const std::string& text, std::size_t width) {
  const std::size_t shown = Width(text);
  // Text that is already wide enough comes back uncut, which also keeps the unsigned subtraction
  // from wrapping. Callers that need a hard limit call Fit first.
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

using Style = console::TextStyle;
using console::StyleCode;

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// verdict added later. The return after the switch serves a value outside the enumeration.
Style VerdictStyle(Verdict verdict) {
  switch (verdict) {
    case Verdict::Complete:
    case Verdict::UpToDate:
    case Verdict::AlreadyUpgraded:
      return Style::Good;
    case Verdict::Failed:
    case Verdict::Unconfirmed:
      return Style::Bad;
    case Verdict::Cancelled:
    case Verdict::NotAdvised:
    case Verdict::NoTester:
    case Verdict::NoPort:
      return Style::Warning;
  }
  return Style::Plain;
}

std::string StateText(const Row& row) { return Text(StateTextId(row)); }

Style StateStyle(const Row& row) {
  switch (row.phase) {
    case Phase::Idle:
    case Phase::Absent:
    case Phase::Waiting:
      return Style::Dim;
    case Phase::Running:
      // A cancelled upgrade stays in the Running phase until its process has ended, so the flag,
      // not the phase, tells the two apart.
      return row.cancelling ? Style::Warning : Style::Status;
    case Phase::Ended:
      return VerdictStyle(row.verdict);
  }
  return Style::Plain;
}

std::string Versions(const std::string& before, const std::string& packaged) {
  // No version read from the tester means an empty cell, even when the packaged version is known.
  if (before.empty()) return {};
  return platform::Format(Text(res::IDS_STATION_VERSIONS), {before, packaged});
}

// The row's cells: port, tester, firmware, stage, done, rate, left, state.
constexpr std::size_t kColumns = 8;
// Both positions index the vectors that Heading and Cells build. A column added or moved must
// change in both of those, here and in kColumns together.
constexpr std::size_t kStageColumn = 3;
constexpr std::size_t kStateColumn = 7;

std::vector<std::string> Heading() {
  return {Text(res::IDS_STATION_COLUMN_PORT),     Text(res::IDS_STATION_COLUMN_TESTER),
          Text(res::IDS_STATION_COLUMN_FIRMWARE), Text(res::IDS_STATION_COLUMN_STAGE),
          Text(res::IDS_STATION_COLUMN_DONE),     Text(res::IDS_STATION_COLUMN_RATE),
          Text(res::IDS_STATION_COLUMN_LEFT),     Text(res::IDS_STATION_COLUMN_STATE)};
}

// Yields exactly kColumns cells in Heading's order; a value that is not known is an empty string
// rather than a missing cell, since Frame indexes each row by column.
std::vector<std::string> Cells(const Row& row) {
  std::vector<std::string> cells{row.name, row.serialNumber, Versions(row.firmwareVersion, row.packagedVersion)};
  // Stage and progress are shown just while the upgrade runs, so what the row still holds from it
  // does not linger in the table afterwards.
  const bool running = row.phase == Phase::Running;
  cells.push_back(running ? row.stage : std::string());
  std::string done, rate, left;
  if (running && row.progress) {
    const progress::ProgressReading& reading = *row.progress;
    done = std::to_string(progress::ProgressPercent(reading)) + "%";
    // The rate is left out while the reading is marked an estimate, though percent and time left
    // may still be shown.
    if (reading.bytesPerSecond > 0 && !reading.estimate) {
      rate = progress::FormatBytes(std::llround(reading.bytesPerSecond)) + "/s";
    }
    // A negative value means that no time left is known, and the cell stays empty; zero is a real
    // value and is shown.
    if (reading.secondsLeft >= 0) left = progress::FormatDuration(reading.secondsLeft);
  }
  cells.push_back(done);
  cells.push_back(rate);
  cells.push_back(left);
  cells.push_back(StateText(row));
  return cells;
}

// What goes under a row that did not end well: how it ended, when that says
// more than its state, and the tester's last words.
std::vector<std::string> Details(Verdict verdict, const std::string& stateText, const std::string& verdictText,
                                 const std::string& lastLog) {
  std::vector<std::string> details;
  if (verdict == Verdict::Complete || verdict == Verdict::UpToDate || verdict == Verdict::AlreadyUpgraded) {
    return details;
  }
  // Where the verdict's text equals the state already shown on the row, it would just say the same
  // twice.
  if (!verdictText.empty() && verdictText != stateText) details.push_back(verdictText);
  // Cancelled, NotAdvised, NoTester and NoPort can have a verdict text here but no last words.
  if ((verdict == Verdict::Failed || verdict == Verdict::Unconfirmed) && !lastLog.empty()) {
    details.push_back(platform::Format(Text(res::IDS_STATION_LAST_WORDS), {console::PrintableText(lastLog)}));
  }
  return details;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// The summary as lines of a table (with colours when `colours`).
std::string SummaryTable(const Station& station, int exitStatus, bool colours) {
  const auto styled = [colours](const std::string& text, Style style) {
    // Used on text that is already padded: the escape codes are ordinary characters to Width and
    // would push the columns out of line.
    return colours && style != Style::Plain ? StyleCode(style) + text + "\x1b[0m" : text;
  };
  const std::vector<std::string> heading{Text(res::IDS_STATION_COLUMN_PORT), Text(res::IDS_STATION_COLUMN_TESTER),
                                         Text(res::IDS_STATION_COLUMN_FIRMWARE), Text(res::IDS_STATION_COLUMN_STATE)};
  // In the rows' order (a port's upgrades in the order they ended).
  std::vector<Finished> upgrades = station.FinishedUpgrades();
  // Stability is what keeps two upgrades of one row in the order they ended. The table's rows are
  // built from this sorted copy, so rows[i] and upgrades[i] are the same upgrade, which the loop
  // that writes them relies on.
  std::stable_sort(upgrades.begin(), upgrades.end(),
                   [](const Finished& a, const Finished& b) { return a.row < b.row; });
  std::vector<std::vector<std::string>> rows;
  for (const Finished& finished : upgrades) {
    rows.push_back({finished.name, finished.serialNumber, Versions(finished.firmwareVersion, finished.packagedVersion),
                    Text(VerdictTextId(finished.verdict))});
  }
  std::vector<std::size_t> widths(heading.size());
  for (std::size_t column = 0; column < heading.size(); ++column) {
    // The heading sets the least width, so a table with no upgrades still lines up.
    widths[column] = Width(heading[column]);
    for (const auto& row : rows) widths[column] = std::max(widths[column], Width(row[column]));
  }
  std::string text = "\n" + styled(Text(res::IDS_STATION_SUMMARY), Style::Bold) + "\n";
  std::string line;
  // The last column is added without padding, so lines do not end in spaces.
  for (std::size_t column = 0; column + 1 < heading.size(); ++column) line += Pad(heading[column], widths[column] + 2);
  text += styled(line + heading.back(), Style::Bold) + "\n";
  int complete = 0;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const Finished& upgrade = upgrades[index];
    // Up-to-date and already upgraded testers are part of the total but not of this count: one
    // Complete and one UpToDate give 1 and 2.
    if (upgrade.verdict == Verdict::Complete) ++complete;
    line.clear();
    for (std::size_t column = 0; column + 1 < heading.size(); ++column) {
      line += Pad(rows[index][column], widths[column] + 2);
    }
    text += line + styled(rows[index].back(), VerdictStyle(upgrade.verdict)) + "\n";
    for (const std::string& detail :
         Details(upgrade.verdict, rows[index].back(), upgrade.verdictText, upgrade.lastLog)) {
      text += "    " + detail + "\n";
    }
  }
  if (!rows.empty()) {
    text += platform::Format(Text(res::IDS_STATION_COUNTS), {complete, static_cast<int>(rows.size())}) + "\n";
  }
  text += platform::Format(Text(res::IDS_CONSOLE_EXIT_STATUS), {exitStatus, SummaryText(station, exitStatus)}) + "\n";
  return text;
}

// ---- A table redrawn in place --------------------------------------------------

class TerminalView final : public ConsoleView {
 public:
  explicit TerminalView(const Station& station) : m_station(station), m_colours(console::ColoursWanted()) {}

  void RowAdded(std::size_t) override { m_dirty = true; }
  void RowChanged(std::size_t) override { m_dirty = true; }

  void Notice(const std::string& text) override {
    // The table is wiped first so that the notice takes its place, and the table is then drawn
    // again below it. Erase also empties m_frame; otherwise Refresh would find the frame unchanged
    // and leave the screen without a table.
    Erase();
    WriteOut(kStandardOutput, text + "\n");
    m_dirty = true;
    Refresh();
  }

  void Refresh() override {
    if (!m_dirty) return;
    m_dirty = false;
    const std::string frame = Frame();
    // A change may touch something the table does not show. An equal frame is not written again,
    // which saves the flicker.
    if (frame == m_frame) return;
    Erase();
    // Must follow Erase, which needs the old line count and then resets both members.
    m_frame = frame;
    // Each line of the frame ends in a newline, so the cursor rests on the line below it and this
    // count is exactly how far up the first line is.
    m_lines = static_cast<int>(std::count(frame.begin(), frame.end(), '\n'));
    WriteOut(kStandardOutput, frame);
  }

  void Summary(int exitStatus) override {
    m_dirty = true;
    Refresh();  // the rows as they ended stay on the screen
    // Forgets the table without erasing it, so that a later Erase does not move up into the rows
    // or the summary.
    m_lines = 0;
    m_frame.clear();
    WriteOut(kStandardOutput, SummaryTable(m_station, exitStatus, m_colours));
  }

 private:
  void Erase() {
    // Returns to the first column, moves up over the table and clears to the end of the screen.
    // The test for zero matters: terminals take a move of 0 lines as 1, which would eat the line
    // above.
    if (m_lines > 0) WriteOut(kStandardOutput, "\r\x1b[" + std::to_string(m_lines) + "A\x1b[J");
    m_lines = 0;
    m_frame.clear();
  }

  std::string Styled(const std::string& text, Style style) const {
    return m_colours && style != Style::Plain ? StyleCode(style) + text + "\x1b[0m" : text;
  }

  std::string Frame() const {
    const std::vector<Row>& rows = m_station.Rows();
    std::vector<std::vector<std::string>> cells;
    for (const Row& row : rows) cells.push_back(Cells(row));
    const std::vector<std::string> heading = Heading();
    std::vector<std::size_t> widths(kColumns);
    for (std::size_t column = 0; column < kColumns; ++column) {
      widths[column] = Width(heading[column]);
      for (const auto& row : cells) widths[column] = std::max(widths[column], Width(row[column]));
    }
    // Every line stays within the terminal (a wrapped line would throw the
    // redraw off): the stage takes what the other columns leave.
    const std::size_t columns = static_cast<std::size_t>(std::max(console::TerminalColumns(kStandardOutput), 40)) - 1;
    std::size_t others = 0;
    for (std::size_t column = 0; column < kColumns; ++column) {
      if (column != kStageColumn) others += widths[column] + 2;
    }
    // With 80 terminal columns, `columns` is 79; if the others take 50, the stage gets at most 79
    // - 50 - 2 = 27. When 12 or fewer would remain beyond the others, its limit is 10. A stage
    // column that needs less keeps its own width.
    widths[kStageColumn] = std::min(widths[kStageColumn], columns > others + 12 ? columns - others - 2 : 10);

    const auto line = [&](const std::vector<std::string>& row, Style stateStyle, bool bold) {
      std::string text;
      for (std::size_t column = 0; column < kStateColumn; ++column) {
        // Cutting before padding makes each cell exactly its width plus two spaces, whatever its
        // text.
        text += Pad(Fit(row[column], widths[column]), widths[column] + 2);
      }
      const std::string state = Fit(row[kStateColumn], widths[kStateColumn]);
      if (bold) return Styled(text + state, Style::Bold);
      return text + Styled(state, stateStyle);
    };
    std::string frame = line(heading, Style::Plain, true) + "\n";
    for (std::size_t index = 0; index < rows.size(); ++index) {
      const Row& row = rows[index];
      frame += line(cells[index], StateStyle(row), false) + "\n";
      if (row.phase != Phase::Ended) continue;
      for (const std::string& detail : Details(row.verdict, cells[index][kStateColumn], row.verdictText, row.lastLog)) {
        // Details take no part in the column widths, so they are cut to the whole line instead;
        // one that wrapped would make m_lines too small.
        frame += Styled(Fit("    " + detail, columns), Style::Dim) + "\n";
      }
    }
    return frame;
  }

  const Station& m_station;
  const bool m_colours;
  // True from the start, so the first Refresh draws the heading even before a row has been
  // reported.
  bool m_dirty = true;
  std::string m_frame;  // what is on the screen
  int m_lines = 0;      // its lines
};

// ---- Plain lines -----------------------------------------------------------------

class PlainView final : public ConsoleView {
 public:
  explicit PlainView(const Station& station) : m_station(station) {}

  void Notice(const std::string& text) override { WriteOut(kStandardOutput, text + "\n"); }
  void Refresh() override {}

  void RowOutput(std::size_t index, const std::string&, const ChildEvent& event) override {
    const Row& row = m_station.Rows()[index];
    switch (event.kind) {
      case ChildEvent::Kind::Status:
        Say(row, event.text);
        break;
      case ChildEvent::Kind::Tester:
        Say(row, event.serialNumber + "  " + Versions(event.firmwareVersion, event.packagedVersion));
        break;
      case ChildEvent::Kind::Progress: {
        // The highest tenth already written for this row's stage. Progress that falls back prints
        // nothing until it passes that mark again.
        int& shown = m_tenths[index];
        if (event.stage != m_stages[index]) {
          m_stages[index] = event.stage;
          // Below tenth 0, so that a new stage gets a line at 0% too.
          shown = -1;
        }
        // The stage comes from the event but the figures from the row, so the row must already
        // hold this event's reading when the view is called.
        if (!row.progress) break;
        // 37% and 39% both give 3 and so one line between them; 40% gives 4 and the next. A jump
        // from 12% to 57% writes a single line, for tenth 5.
        const int tenth = progress::ProgressPercent(*row.progress) / kPlainProgressSteps;
        if (tenth <= shown) break;
        shown = tenth;
        Say(row, progress::ProgressText(*row.progress));
        break;
      }
      default:
        break;
    }
  }

  void RowEnded(std::size_t index, const Finished& finished) override {
    const Row& row = m_station.Rows()[index];
    const std::string state = Text(VerdictTextId(finished.verdict));
    Say(row, state);
    for (const std::string& detail : Details(finished.verdict, state, finished.verdictText, finished.lastLog)) {
      Say(row, detail);
    }
  }

  void Summary(int exitStatus) override { WriteOut(kStandardOutput, SummaryTable(m_station, exitStatus, false)); }

 private:
  void Say(const Row& row, const std::string& text) { WriteOut(kStandardOutput, row.name + ": " + text + "\n"); }

  const Station& m_station;
  std::map<std::size_t, int> m_tenths;
  std::map<std::size_t, int> m_stages;
};

// ---- JSON lines ------------------------------------------------------------------

void Emit(const OrderedJson& object) {
  // Indent -1 keeps the object on one line, as a reader of JSON lines needs. Bytes that are not
  // valid UTF-8 are replaced, where the default handler would throw.
  WriteOut(kStandardOutput, object.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) + "\n");
}

OrderedJson ProcessObject(const ProcessEnd& process) {
  // Rounds the seconds to thousandths: 1.23456 becomes 1234.56, then 1235, then 1.235.
  return OrderedJson{{"how", process.how},
                     {"cpu_seconds", std::round(process.cpuSeconds * 1000) / 1000},
                     {"peak_rss_kb", process.peakRssKilobytes}};
}

const char* StatusOutcome(int exitStatus) {
  switch (exitStatus) {
    case 0:
      return "complete";
    case 1:
      return "failed";
    case 2:
      return "cancelled";
    case 3:
      return "not_upgraded";
    case 4:
      return "no_port";
    case 5:
      return "unconfirmed";
    default:
      return "failed";
  }
}

class JsonView final : public ConsoleView {
 public:
  // The start event is written on construction, ahead of anything the view is told about later.
  explicit JsonView(const Station& station) : m_station(station) {
    OrderedJson start{{"event", "start"}, {"protocol", console::kJsonProtocolVersion}, {"station", true}};
    Emit(start);
  }

  void Notice(const std::string& text) override { Emit(OrderedJson{{"event", "notice"}, {"text", text}}); }
  void Refresh() override {}

  void RowAdded(std::size_t index) override {
    const Row& row = m_station.Rows()[index];
    Emit(OrderedJson{{"event", "row"}, {"port", row.port}, {"name", row.name}});
  }

  void RowStarted(std::size_t index) override {
    const Row& row = m_station.Rows()[index];
    // Recorded here so that the changes a running row goes through are not taken for a new phase
    // in RowChanged.
    m_phases[index] = row.phase;
    Emit(OrderedJson{{"event", "row_started"}, {"port", row.port}});
  }

  // A watched row that waits: its port not there, or no tester on it yet.
  void RowChanged(std::size_t index) override {
    const Row& row = m_station.Rows()[index];
    const auto known = m_phases.find(index);
    // A row not yet in the map counts as changed, so its first state is written. After that a
    // phase is news once: Waiting reported twice in a row gives one event.
    if (known != m_phases.end() && known->second == row.phase) return;
    // Remembered also for phases that write no event, so that a row which waits again after an
    // upgrade is reported again.
    m_phases[index] = row.phase;
    const char* state = row.phase == Phase::Absent    ? "absent"
                        : row.phase == Phase::Waiting ? "waiting"
                        : row.phase == Phase::Idle    ? "idle"
                                                      : nullptr;
    if (state) Emit(OrderedJson{{"event", "row_state"}, {"port", row.port}, {"state", state}});
  }

  void RowOutput(std::size_t index, const std::string& line, const ChildEvent& event) override {
    const Row& row = m_station.Rows()[index];
    // Text that is not JSON goes in as an escaped string; put in raw as below, it would break the
    // station's line.
    if (event.kind == ChildEvent::Kind::NotJson) {
      Emit(OrderedJson{{"event", "child_text"}, {"port", row.port}, {"text", line}});
      return;
    }
    // The upgrade's own line, as it wrote it, inside the station's.
    WriteOut(kStandardOutput, R"({"event":"child","port":)" +
                                  OrderedJson(row.port).dump(-1, ' ', false, OrderedJson::error_handler_t::replace) +
                                  R"(,"child":)" + line + "}\n");
  }

  void RowEnded(std::size_t index, const Finished& finished) override {
    m_phases[index] = Phase::Ended;
    OrderedJson event{{"event", "row_ended"},
                      {"port", finished.port},
                      {"verdict", VerdictName(finished.verdict)},
                      {"exit_status", ExitStatusOf(finished.verdict)},
                      {"text", finished.verdictText},
                      {"serial_number", finished.serialNumber},
                      {"process", ProcessObject(finished.process)}};
    // The key is absent, not empty, when the tester logged nothing.
    if (!finished.lastLog.empty()) event["last_log"] = finished.lastLog;
    Emit(event);
  }

  void Summary(int exitStatus) override {
    // Made an array explicitly: a default value is null, and with no finished upgrades it would be
    // written as null instead of [].
    OrderedJson upgrades = OrderedJson::array();
    for (const Finished& finished : m_station.FinishedUpgrades()) {
      upgrades.push_back(OrderedJson{{"port", finished.port},
                                     {"serial_number", finished.serialNumber},
                                     {"firmware_version", finished.firmwareVersion},
                                     {"packaged_version", finished.packagedVersion},
                                     {"verdict", VerdictName(finished.verdict)},
                                     {"exit_status", ExitStatusOf(finished.verdict)},
                                     {"process", ProcessObject(finished.process)}});
    }
    // Read this late so that the figures cover nearly the whole run; the upgrades' processes are
    // not in them, as each carries its own.
    const ProcessUsage own = OwnUsage();
    Emit(OrderedJson{{"event", "summary"},
                     {"upgrades", upgrades},
                     {"station", OrderedJson{{"cpu_seconds", std::round(own.cpuSeconds * 1000) / 1000},
                                             {"peak_rss_kb", own.peakRssKilobytes}}}});
    Emit(OrderedJson{{"event", "result"},
                     {"exit_status", exitStatus},
                     {"outcome", StatusOutcome(exitStatus)},
                     {"text", SummaryText(m_station, exitStatus)}});
  }

 private:
  const Station& m_station;
  std::map<std::size_t, Phase> m_phases;  // each row's, as last written
};

}  // namespace

std::string SummaryText(const Station& station, int exitStatus) {
  const std::vector<Finished>& finished = station.FinishedUpgrades();
  // Tested before the exit status, so that a run without upgrades and with status 0 does not claim
  // that all are complete.
  if (finished.empty()) return Text(res::IDS_STATION_NOTHING_RAN);
  if (exitStatus == 0) return Text(res::IDS_STATION_ALL_COMPLETE);
  // Each end of that gravity, with its ports, in the order they first came.
  std::vector<Verdict> verdicts;
  // The map orders its keys by enumerator value, so the vector above keeps the order of first
  // appearance.
  std::map<Verdict, std::vector<std::string>> ports;
  for (const Finished& upgrade : finished) {
    if (ExitStatusOf(upgrade.verdict) != exitStatus) continue;
    // Must come before the next line, which creates the key. A port that ended this way twice is
    // listed twice.
    if (!ports.count(upgrade.verdict)) verdicts.push_back(upgrade.verdict);
    ports[upgrade.verdict].push_back(upgrade.name);
  }
  std::string text;
  for (const Verdict verdict : verdicts) {
    // Two different verdicts can share an exit status; each then gets its own phrase, parted by a
    // semicolon.
    if (!text.empty()) text += "; ";
    text += platform::Format(Text(res::IDS_STATION_NOT_ALL_COMPLETE),
                             {Text(VerdictTextId(verdict)), JoinedNames(ports[verdict])});
  }
  return text;
}

std::unique_ptr<ConsoleView> MakeConsoleView(const Station& station, ViewKind kind) {
  // JSON is settled before the terminal is looked at, so its output is the same on a terminal and
  // in a pipe.
  if (kind == ViewKind::Json) return std::make_unique<JsonView>(station);
  if (console::CursorTerminal()) return std::make_unique<TerminalView>(station);
  return std::make_unique<PlainView>(station);
}

}  // namespace station
