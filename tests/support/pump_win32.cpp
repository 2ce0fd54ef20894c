#include <windows.h>

#include "tests/support/pump_wait.h"

namespace zqtest {

void WaitForEvent(std::chrono::milliseconds slice) {
  // Any new message of this thread (posted, sent or input) ends the wait;
  // the caller's next PumpPendingMessages handles it.
  ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(slice.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace zqtest
