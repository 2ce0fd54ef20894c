// --history and --history-clear: the recorded upgrades listed (a table, CSV,
// JSON lines, or the history window when a display is there), or deleted.
// The history itself is history/'s; this is its command line.
#pragma once

#include <string>

#include "console/options.h"

namespace console {

// The database of this run: --history-db, or the user's own; empty when
// there is no folder to keep it in.
std::string HistoryDatabasePath(const Options& options);

// Runs --history or --history-clear; returns the exit status (0, or 1 when
// the history cannot be read or the clearing was not confirmed). `window`:
// show the list in the history window (a display is there, the table is
// asked for, and neither --console nor --json was given).
int RunHistoryCommand(const Options& options, bool window, int argc, char** argv);

}  // namespace console
