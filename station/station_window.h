// The station's window (zq-upgrade --station with a display): one row a
// port with a check box to include it in Start all, the tester, its
// versions, a progress bar with the wizard's own text, and the state with
// colour and icon; Start and Cancel for the selected row and for all, the
// policy check boxes, "Watch for Testers", the selected row's log below, and
// the summary.
//
// Backends: qt/station_window.cpp (Qt's model/view: a table model fed by the
// station's rows, a delegate that paints the progress bar);
// win32/station_window.cpp (none yet: the console station runs there).
//
// Thread safety: user-interface thread only.
#pragma once

#include "station/station.h"

namespace station {

// Whether this system has the station's window.
bool StationWindowAvailable();

// Shows the window and runs until it is closed. A close while upgrades run
// cancels them and waits until each has ended by its own rules. `watch`
// ticks "Watch for Testers" at the start. Returns the station's exit status
// (0 when nothing was upgraded).
int RunStationWindow(Station& station, bool watch);

// From the interrupt (Ctrl-C, SIGTERM): close as the window's close does.
void RequestStationWindowClose();

}  // namespace station
