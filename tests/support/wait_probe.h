// Windows and pages that stand for the program's steps and waits, for the
// tests of the user-interface thread's waits on every backend.
//
// Thread safety: user-interface thread, but for PostMessage and SendMessage.
#pragma once

#include <functional>
#include <vector>

#include "platform/window.h"
#include "platform/wizard.h"

namespace zqtest {

// WM_USER + 0x300 and + 0x301 (spelt out: <windows.h> makes WM_USER a macro).
inline constexpr platform::UINT WM_TEST_WAIT = 0x0400 + 0x300;
inline constexpr platform::UINT WM_TEST_MARK = 0x0400 + 0x301;

// WM_TEST_WAIT runs `wait` as the message's handler (a page's busy step, or
// the Cancel wait under a posted Cancel press); WM_TEST_MARK records its
// wParam, and whether a wait was running then.
class WaitProbe : public platform::CWnd {
 public:
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

  std::function<void()> wait;
  int waiting = 0;  // waits running, nested
  std::vector<int> marks;
  int marksWhileWaiting = 0;
};

// A page that counts the sheet's cancel handling.
class CancelCountingPage : public platform::CPropertyPage {
 public:
  CancelCountingPage();
  void OnCancel() override { ++cancels; }
  int cancels = 0;
};

// Makes `gesture` (the user's Cancel, by the backend's own input) during a
// busy step of the running `sheet`, whose page is `page`, and checks that
// the sheet remembered it during the step, did not act on it there, and
// acted on it once after the step.
void ExpectCancelRememberedAcrossABusyStep(platform::CPropertySheet& sheet, CancelCountingPage& page,
                                           const std::function<void()>& gesture);

}  // namespace zqtest
