/*
 * On Windows nothing needs preparing, and a display always counts as available.
 */
#include "console/headless.h"

namespace console {

void PrepareHeadlessToolkit() {}

bool DisplayAlwaysAvailable() { return true; }

bool RunsOnWindows() { return true; }

}  // namespace console
