// The user-interface thread's waits on the native message queue (the rules
// themselves are tested on every backend in ui_thread_wait_test.cpp): the
// program's messages reach a plain native loop, as a message box's does; a
// busy wait paints, takes no input, and holds the running sheet's posted
// messages and the timers until it ends; a Cancel gesture during it is
// remembered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/win32/native.h"
#include "tests/support/wait_probe.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using zqtest::WM_TEST_MARK;
using zqtest::WM_TEST_WAIT;
using Window = zqtest::WaitProbe;

// Far longer than any of these waits takes when it works.
constexpr auto kHangLimit = 5s;

// Waits with PumpMessage until `done` holds; false when it took too long.
bool PumpFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpMessage();
  }
  return true;
}

// One round of a plain native loop, as a message box's loop runs: waits
// for messages (a while at most) and dispatches them.
void NativeLoopOnce() {
  ::MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

TEST(UiThreadWaitWin32Test, AWaitInAPostedMessagesHandlerSeesWhatWasPostedBehindIt) {
  Window window;
  bool ran = false;
  bool finished = false;
  window.wait = [&] {
    ran = true;
    finished = PumpFor([&] { return !window.marks.empty(); });
  };
  window.PostMessage(WM_TEST_WAIT);
  window.PostMessage(WM_TEST_MARK, 1);
  // Delivered by a plain native loop, as a message box's loop delivers them (earlier tests may have left messages of
  // their own).
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!ran && std::chrono::steady_clock::now() < deadline) NativeLoopOnce();
  EXPECT_TRUE(finished);
  EXPECT_EQ(window.marks, std::vector<int>{1});
}

// A top-level window with a push button: counts the button's clicks, its
// own paints and its timer's ticks.
class NativeFrame {
 public:
  NativeFrame() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "ZQTestFrame";
    ::RegisterClassExA(&windowClass);
    frame = ::CreateWindowExA(0, "ZQTestFrame", "test", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                              windowClass.hInstance, this);
    button = ::CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 80, 24, frame,
                               reinterpret_cast<HMENU>(1), windowClass.hInstance, nullptr);
  }
  ~NativeFrame() { ::DestroyWindow(frame); }

  void Click() {
    const LPARAM inside = (10 << 16) | 10;  // x 10, y 10
    ::PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    ::PostMessageA(button, WM_LBUTTONUP, 0, inside);
  }

  HWND frame = nullptr;
  HWND button = nullptr;
  int clicks = 0;
  int paints = 0;
  int ticks = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      ::SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<NativeFrame*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) ++self->clicks;
    if (self && message == WM_PAINT) ++self->paints;
    if (self && message == WM_TIMER) {
      ++self->ticks;
      ::KillTimer(window, wParam);
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
  }
};

TEST(UiThreadWaitWin32Test, ABusyWaitPaintsDropsInputAndHoldsTheSheetsMessagesAndTimersUntilItEnds) {
  CPropertySheet sheet;  // a running sheet: its messages are held
  sheet.Create();
  Window window;
  NativeFrame frame;
  PumpPendingMessages();
  std::vector<int> marksDuringSleep;
  int paintsDuringSleep = 0;
  int ticksDuringSleep = 0;
  window.wait = [&] {
    frame.Click();
    window.PostMessage(WM_TEST_MARK, 2);
    ::SetTimer(frame.frame, 1, 1, nullptr);
    ::InvalidateRect(frame.frame, nullptr, TRUE);
    const int paintsBefore = frame.paints;
    Sleep(50ms);
    marksDuringSleep = window.marks;
    paintsDuringSleep = frame.paints - paintsBefore;
    ticksDuringSleep = frame.ticks;
  };
  window.PostMessage(WM_TEST_WAIT);
  PumpPendingMessages();
  PumpPendingMessages();
  EXPECT_TRUE(marksDuringSleep.empty());  // held while the page's step waited
  EXPECT_EQ(window.marks, std::vector<int>{2});
  EXPECT_GE(paintsDuringSleep, 1);  // what was set before the wait is on screen during it
  EXPECT_EQ(ticksDuringSleep, 0);
  EXPECT_TRUE(PumpFor([&] { return frame.ticks == 1; }));  // the timer fires once the wait is over
  EXPECT_EQ(frame.clicks, 0);                              // the click made while busy is gone, not delivered late

  frame.Click();  // not busy: a click is a click
  PumpPendingMessages();
  EXPECT_EQ(frame.clicks, 1);
}

TEST(UiThreadWaitWin32Test, ACancelGestureDuringABusyWaitIsRememberedAndActedOnAfterIt) {
  struct Gesture {
    const char* name;
    std::function<void(HWND sheet)> make;
  };
  const Gesture gestures[] = {
      {"click on Cancel",
       [](HWND sheet) {
         const HWND cancel = ::GetDlgItem(sheet, IDCANCEL);
         ::PostMessageA(cancel, WM_LBUTTONDOWN, MK_LBUTTON, (5 << 16) | 5);
         ::PostMessageA(cancel, WM_LBUTTONUP, 0, (5 << 16) | 5);
       }},
      {"Escape",
       [](HWND sheet) {
         ::PostMessageA(sheet, WM_KEYDOWN, VK_ESCAPE, 0);
         ::PostMessageA(sheet, WM_KEYUP, VK_ESCAPE, 0);
       }},
      {"the system menu's Close", [](HWND sheet) { ::PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Gesture& gesture : gestures) {
    SCOPED_TRACE(gesture.name);
    zqtest::CancelCountingPage page;
    CPropertySheet sheet;
    sheet.AddPage(&page);
    sheet.Create();
    PumpPendingMessages();
    const HWND window = ActiveSheetWindow();
    ASSERT_NE(window, nullptr);
    zqtest::ExpectCancelRememberedAcrossABusyStep(sheet, page, [&] { gesture.make(window); });
  }
}

}  // namespace
