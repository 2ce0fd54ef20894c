/*
 * Turns history records into CSV, JSON lines and an aligned text table. The CSV and JSON writers
 * walk shared field lists and hold the log back to the end. The CSV header and row repeat the same
 * walk separately, so a change to one must be made in the other. The table has its own short
 * choice of cells, under headings from the resources.
 */
#include "history/export.h"

#include <algorithm>

#include "history/fields.h"
#include "history/time_text.h"
#include "platform/resource.h"
#include "res/resource_ids.h"

namespace history {
namespace {

constexpr const char* kNone = "-";

// Takes the first run of the kind, so a repeated stage reaches the CSV only once. The pointer
// refers into the record's own stage list.
const StageRun* StageOf(const Record& record, const std::string& kind) {
  for (const StageRun& stage : record.stages) {
    if (stage.kind == kind) return &stage;
  }
  return nullptr;
}

std::string Number(std::optional<std::int64_t> value) { return value ? std::to_string(*value) : ""; }

// Characters, not bytes, for the table's columns (the texts are UTF-8).
std::size_t Width(const std::string& text) {
  // UTF-8 continuation bytes have the top bits 10 and are skipped: é is C3 A9, and only C3 counts.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string OrNone(const std::string& text) { return text.empty() ? kNone : text; }

}  // namespace

// Inner quotes are doubled, so a"b becomes "a""b". Line ends stay raw inside the quotes, so one
// row can span several lines of text.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvHeader() {
  std::vector<std::string> names = {"id"};
  for (const TextField& field : TextFields()) {
    if (std::string(field.name) != "log") names.push_back(field.name);
  }
  for (const NumberField& field : NumberFields()) names.push_back(field.name);
  // Columns come from the known kinds, not from a record's stages, so the header does not depend
  // on the records.
  for (const std::string& kind : StageKinds()) {
    for (const StageNumberField& field : StageNumberFields()) names.push_back(kind + "_" + field.name);
    for (const StageTextField& field : StageTextFields()) {
      if (std::string(field.name) != "kind") names.push_back(kind + "_" + field.name);
    }
  }
  names.push_back("log");
  std::string line;
  for (const std::string& name : names) line += (line.empty() ? "" : ",") + name;
  return line + "\r\n";
}

std::string CsvRow(const Record& record) {
  std::vector<std::string> cells = {std::to_string(record.id)};
  for (const TextField& field : TextFields()) {
    if (std::string(field.name) != "log") cells.push_back(field.of(record));
  }
  for (const NumberField& field : NumberFields()) cells.push_back(Number(field.of(record)));
  for (const std::string& kind : StageKinds()) {
    // A stage that did not run still fills its columns with empty cells; otherwise later values
    // would slide under the wrong headings.
    const StageRun* stage = StageOf(record, kind);
    for (const StageNumberField& field : StageNumberFields()) {
      cells.push_back(stage ? std::to_string(stage->*field.member) : "");
    }
    for (const StageTextField& field : StageTextFields()) {
      if (std::string(field.name) != "kind") cells.push_back(stage ? stage->*field.member : "");
    }
  }
  cells.push_back(record.log);
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + CsvField(cells[i]);
  return line + "\r\n";
}

std::string Csv(const std::vector<Record>& records) {
  std::string text = CsvHeader();
  for (const Record& record : records) text += CsvRow(record);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Line ends in values are escaped, so records can be split by line. Unlike the CSV, the stages
// array keeps repeated runs, in stored order.
std::string JsonLine(const Record& record) {
  std::string line = "{\"id\":" + std::to_string(record.id);
  for (const TextField& field : TextFields()) {
    if (std::string(field.name) == "log") continue;
    line += ",\"" + std::string(field.name) + "\":" + JsonString(field.of(record));
  }
  for (const NumberField& field : NumberFields()) {
    const std::optional<std::int64_t> value = field.of(record);
    line += ",\"" + std::string(field.name) + "\":" + (value ? std::to_string(*value) : "null");
  }
  line += ",\"stages\":[";
  for (std::size_t i = 0; i < record.stages.size(); ++i) {
    const StageRun& stage = record.stages[i];
    line += i ? ",{" : "{";
    bool first = true;
    for (const StageTextField& field : StageTextFields()) {
      line += (first ? "\"" : ",\"") + std::string(field.name) + "\":" + JsonString(stage.*field.member);
      first = false;
    }
    for (const StageNumberField& field : StageNumberFields()) {
      line += ",\"" + std::string(field.name) + "\":" + std::to_string(stage.*field.member);
    }
    line += "}";
  }
  line += "],\"log\":" + JsonString(record.log) + "}\n";
  return line;
}

std::int64_t RunMilliseconds(const Record& record) {
  const auto start = SecondsOfUtcText(record.startedAt);
  const auto end = SecondsOfUtcText(record.endedAt);
  if (start && end) {
    // Whole seconds are enough for people; the milliseconds are in the texts.
    const auto milliseconds = [](const std::string& text) { return std::stoi(text.substr(20, 3)); };
    // The milliseconds' difference may be negative: from 10.900 s to 12.100 s gives 2000 + 100 -
    // 900 = 1200.
    return (*end - *start) * 1000 + milliseconds(record.endedAt) - milliseconds(record.startedAt);
  }
  // Without two readable times the stage durations are summed, which leaves out pauses between
  // stages and gives 0 without stages.
  std::int64_t total = 0;
  for (const StageRun& stage : record.stages) total += stage.durationMs;
  return total;
}

std::vector<std::string> TableHeadings() {
  std::vector<std::string> headings;
  const std::string line = platform::LoadString(res::IDS_HISTORY_TABLE_HEADING);
  std::size_t from = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
    headings.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  // The text after the last tab is a heading too, so even an empty string gives one.
  headings.push_back(line.substr(from));
  return headings;
}

// The order must match the headings, since Table pairs them by position.
std::vector<std::string> TableCells(const Record& record) {
  return {LocalText(record.startedAt),
          OrNone(record.testerSerial),
          OrNone(record.before.firmware) + " -> " + OrNone(record.after.firmware),
          record.outcome,
          DurationText(RunMilliseconds(record)),
          OrNone(record.portPath)};
}

std::string Table(const std::vector<Record>& records) {
  std::vector<std::vector<std::string>> rows = {TableHeadings()};
  for (const Record& record : records) rows.push_back(TableCells(record));
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    // The headings set the number of columns; cells beyond it are neither measured nor printed.
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      line += row[i];
      // A cell 4 wide in a column of 7 gets 7 - 4 + 2 = 5 blanks; the row's last cell gets none.
      if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace history
