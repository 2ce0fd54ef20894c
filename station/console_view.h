// The station in the terminal: what the console station shows of its rows.
//
// On a terminal that can move its cursor: a table redrawn in place, one row
// a port (port, tester, firmware before and packaged, stage, percent, rate,
// time left, state in colour), with the tester's last words under a row that
// failed; notices above it. Into a pipe or a file: plain lines, each row's
// news prefixed with its port, a progress line every tenth. With --json: the
// station's own events and each upgrade's lines wrapped with their port
// (docs/json-protocol.md). At the end, in every form, the summary.
//
// Thread safety: user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "station/station.h"

namespace station {

class ConsoleView : public StationObserver {
 public:
  // A line of the station's own (a simulated tester started, the watch).
  virtual void Notice(const std::string& text) = 0;
  // The regular redraw (the table on a terminal); cheap when nothing changed.
  virtual void Refresh() = 0;
  // The end: the summary of every finished upgrade and the exit status.
  virtual void Summary(int exitStatus) = 0;
};

enum class ViewKind { Text, Json };

// Text: a table on a terminal, plain lines otherwise (as standard output is).
std::unique_ptr<ConsoleView> MakeConsoleView(const Station& station, ViewKind kind);

// The summary's closing line: "every Tester is upgraded", or the gravest
// end and the ports it came on ("failed on pts/3, pts/5").
std::string SummaryText(const Station& station, int exitStatus);

}  // namespace station
