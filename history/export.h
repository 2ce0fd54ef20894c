// The history for people and for other programs: a table for the terminal,
// CSV (RFC 4180: every field that holds a comma, a quote, a carriage return
// or a line feed is quoted, quotes doubled, lines ended by CR LF) and JSON,
// one object per line. CSV and JSON have the database's field names
// (fields.h); in CSV each kind of stage has its columns ("main_bytes_sent"),
// in JSON the stages are an array.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "history/record.h"

namespace history {

std::string CsvField(const std::string& text);
std::string CsvHeader();
std::string CsvRow(const Record& record);
std::string Csv(const std::vector<Record>& records);

std::string JsonString(const std::string& text);
std::string JsonLine(const Record& record);  // one object and a line feed

// The table's cells of a record: date (local), tester, before -> after,
// outcome, duration, port.
std::vector<std::string> TableCells(const Record& record);
std::vector<std::string> TableHeadings();
std::string Table(const std::vector<Record>& records);

// How long the run took: from its start to its end, or its stages' time
// while it has no end.
std::int64_t RunMilliseconds(const Record& record);

}  // namespace history
