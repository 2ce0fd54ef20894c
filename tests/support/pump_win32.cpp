#include <windows.h>

#include "platform/window.h"
#include "tests/support/pump.h"

namespace zqtest {

namespace {
constexpr DWORD kSliceMs = 10;  // the longest wait between two looks at `done`
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    platform::PumpPendingMessages();
    if (done()) return true;
    // Wait for the next message of this thread (posted, sent or input), but
    // never longer than a slice, so that a condition set without a message
    // is still seen.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, kSliceMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

}  // namespace zqtest
