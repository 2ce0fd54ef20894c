#include "tests/support/pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/window.h"

namespace zqtest {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    platform::PumpPendingMessages();
    if (done()) return true;
    // Wait for the next event, but never longer than a short slice (the
    // timer wakes the wait), so that a condition set without an event is
    // still seen.
    QTimer slice;
    slice.setSingleShot(true);
    slice.start(10);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace zqtest
