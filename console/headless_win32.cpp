#ifdef _WIN32  // (the Linux build globs this folder too)
#include "console/headless.h"

namespace console {

void PrepareHeadlessToolkit() {}

}  // namespace console
#endif
