#include "tests/support/wait_probe.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"
#include "res/resource_ids.h"
#include "tests/support/pump.h"

using namespace std::chrono_literals;

namespace zqtest {

platform::LRESULT WaitProbe::WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == WM_TEST_WAIT && wait) {
    ++waiting;
    wait();
    --waiting;
  }
  if (message == WM_TEST_MARK) {
    marks.push_back(static_cast<int>(wParam));
    if (waiting > 0) ++marksWhileWaiting;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

CancelCountingPage::CancelCountingPage() : CPropertyPage(res::IDD_UPGRADE) {}

void ExpectCancelRememberedAcrossABusyStep(platform::CPropertySheet& sheet, CancelCountingPage& page,
                                           const std::function<void()>& gesture) {
  WaitProbe step;
  bool pendingInStep = false;
  int cancelsInStep = -1;
  step.wait = [&] {
    gesture();
    platform::Sleep(50ms);  // the step keeps the thread busy: the gesture comes meanwhile
    pendingInStep = sheet.IsCancelPending();
    cancelsInStep = page.cancels;
  };
  step.PostMessage(WM_TEST_WAIT);
  EXPECT_TRUE(PumpUntil([&] { return sheet.IsEnded(); }, std::chrono::milliseconds(5000)));
  EXPECT_TRUE(pendingInStep);   // remembered while the step ran
  EXPECT_EQ(cancelsInStep, 0);  // and not acted on inside it
  EXPECT_EQ(page.cancels, 1);   // but once it had returned
  EXPECT_FALSE(sheet.IsCancelPending());
}

}  // namespace zqtest
