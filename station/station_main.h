// zq-upgrade --station: many testers at once from one computer.
//
// The console's Main (console/console.h) hands --station over here with the
// options it has parsed: the rows (--port, --all, --skip, --simulate=N), the
// watch (--watch), the policy for every row (--yes, --install-anyway, -F,
// --history-db), and the front end: with a display the window
// (station_window.h); in the terminal its table redrawn in place, plain
// lines into a pipe or file, or --json, without a display connection.
//
// Thread safety: the user-interface thread.
#pragma once

class CZQUpgradeApp;
namespace console {
struct Options;
}

namespace station {

// The station's exit status: 0 only when every upgrade is complete; else the
// gravest end there is (1 failed, 5 unconfirmed, 2 cancelled, 3 not
// upgraded, 4 no usable port); 64 bad usage.
int Main(CZQUpgradeApp& app, const console::Options& options, int argc, char** argv);

}  // namespace station
