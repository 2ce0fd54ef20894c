// The wait inside PumpUntil: for the next event of the user-interface thread,
// handled when it comes, or at most `slice`. One per toolkit (pump_qt.cpp,
// pump_win32.cpp).
#pragma once

#include <chrono>

namespace zqtest {

void WaitForEvent(std::chrono::milliseconds slice);

}  // namespace zqtest
