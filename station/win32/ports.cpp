// A named port on Windows counts as always there: a COM name is no file to
// look at, and opening the port to find out would take it from its upgrade.
// The watch hears of ports that come and go through discovery.
#include "station/ports.h"

namespace station {

bool PortPathExists(const std::string&) { return true; }

}  // namespace station
