// Waiting on the user-interface thread for something a worker does.
#pragma once

#include <chrono>
#include <functional>

namespace zqtest {

// Handles user-interface events until `done()` holds or `timeout` of real
// time has passed; returns whether it holds. Waits for events rather than
// spinning, so it needs something (a posted message, a worker's wake-up) to
// happen; it re-checks at least every 10 ms.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace zqtest
