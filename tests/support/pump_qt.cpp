#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "tests/support/pump_wait.h"

namespace zqtest {

void WaitForEvent(std::chrono::milliseconds slice) {
  // The timer wakes the wait when no event comes.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(slice);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace zqtest
