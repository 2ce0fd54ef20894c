// The test rig's watchdog: no test can hang the suite.
//
// Every test runs under a bound of real time (the test program's
// --zq-test-limit=SECONDS, which CTest passes, or 60 s; multiplied in the
// sanitizer builds, which run slower). A test that runs past it is stopped
// at once: the watchdog prints which test it was, what the test named as its
// context (a property test's seed and run), and the stack of every thread of
// the program, then ends the program with a failure. A test whose need is
// known to be larger or smaller says so itself (SetTestTimeLimit).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <chrono>
#include <string>

namespace zqtest {

// Installs the watchdog for the tests that follow (the test main does this),
// and stops it when they have run (before the program ends).
void InstallWatchdog(std::chrono::seconds defaultLimit);
void StopWatchdog();
// The running test's bound, from now on; scaled like the default.
void SetTestTimeLimit(std::chrono::seconds limit);
// Printed if the running test is stopped (replaces what was set before).
void SetWatchdogContext(const std::string& context);
// The factor every limit is multiplied by in this build.
int WatchdogScale();

// Prints the stack of every thread of this program to standard error
// (watchdog_posix.cpp: gdb; watchdog_win32.cpp: what the system offers).
void PrintEveryThreadsStack();

}  // namespace zqtest
