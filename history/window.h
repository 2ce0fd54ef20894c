// The history window of --history with a display: the table of the records
// (every column sortable), a filter box that keeps the rows holding its
// text, the selected record's log below, and Export... to a CSV file.
// Backends: qt/window.cpp; on Windows (win32/window.cpp) there is no window
// yet, and the table is written to standard output.
//
// Thread safety: user-interface thread only (the toolkit is running).
#pragma once

#include <string>
#include <vector>

#include "history/record.h"

namespace history {

// Shows the window until the user closes it.
void ShowHistoryWindow(const std::vector<Record>& records, const std::string& path);

}  // namespace history
