// The program's front ends: the GUI wizard, or the same wizard run in the
// terminal (--console, --json, or no display), with the program's own
// options (--port, --simulate, --list-ports, ...) applied to either.
//
// main() hands over here; what the wizard does is the application object's
// and the pages' alone. This file only chooses how it is shown and returns
// the process's exit status, the same in the GUI and in the terminal (see the
// README: 0 complete, 1 failed, 2 cancelled, 3 no tester or advised against,
// 4 no usable port, 5 not confirmed, 64 usage).
#pragma once

class CZQUpgradeApp;

namespace console {

struct Options;

inline constexpr int kExitUsage = 64;

// The upgrade station's own front end (station/, above this one): run for
// --station with the options parsed here.
using StationMain = int (*)(CZQUpgradeApp& app, const Options& options, int argc, char** argv);

int Main(CZQUpgradeApp& app, int argc, char** argv, StationMain station = nullptr);

}  // namespace console
