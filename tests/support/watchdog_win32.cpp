// Every thread's stack on Windows: under Wine the test programs have no
// debugger to attach; the watchdog names the test and its context, and the
// failure is what CTest sees.
#include <cstdio>

#include "tests/support/watchdog.h"

namespace zqtest {

void PrintEveryThreadsStack() { std::fprintf(stderr, "*** watchdog: (no stacks on this system)\n"); }

}  // namespace zqtest
