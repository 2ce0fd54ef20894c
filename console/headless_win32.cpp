#ifdef _WIN32  // (the Linux build globs this folder too)
#include "console/headless.h"

namespace console {

void PrepareHeadlessToolkit() {}

bool DisplayAlwaysAvailable() { return true; }

bool RunsOnWindows() { return true; }

}  // namespace console
#endif
