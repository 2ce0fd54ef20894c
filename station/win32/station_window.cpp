// Windows has no station window yet: `zq-upgrade --station` runs the
// console station there.
#include "station/station_window.h"

namespace station {

bool StationWindowAvailable() { return false; }
int RunStationWindow(Station& station, bool) { return station.ExitStatus(0); }
void RequestStationWindowClose() {}

}  // namespace station
