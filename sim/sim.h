// The ZQ tester simulator (the far end of the cable): the tester core on
// explicit time (tester.h), its options and prepared profiles (options.h),
// and the runner on a pseudo-terminal or serial device (line_simulator.h).
#pragma once

#include "sim/line_simulator.h"
#include "sim/options.h"
#include "sim/srecord.h"
#include "sim/tester.h"
