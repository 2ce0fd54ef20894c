#include "console/headless.h"

namespace console {

void PrepareHeadlessToolkit() {}

bool DisplayAlwaysAvailable() { return true; }

}  // namespace console
