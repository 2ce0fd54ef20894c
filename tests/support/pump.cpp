#include "tests/support/pump.h"

#include "platform/window.h"

namespace zqtest {

namespace {
constexpr std::chrono::milliseconds kSlice{10};  // the longest wait between two looks at `done`
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Waits for the next event, but never longer than a short slice, so that
    // a condition set without an event is still seen.
    platform::WaitForMessage(kSlice);
  }
  return true;
}

}  // namespace zqtest
