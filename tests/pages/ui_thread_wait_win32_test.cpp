// The user-interface thread's waits on the native message queue: a worker's
// synchronous call (a sent message) is served from each of them, a wait
// nested in a posted message's handler sees what was posted behind it, and
// a busy wait paints, takes no input, and holds the running sheet's posted
// messages and the timers until it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/native.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr UINT WM_TEST_WAIT = WM_USER + 0x300;
constexpr UINT WM_TEST_MARK = WM_USER + 0x301;
// Far longer than any of these waits takes when it works.
constexpr auto kHangLimit = 5s;

// Runs `wait` as the handler of a posted message, as the Cancel wait under
// a posted Cancel press (or the console's step) is.
class Window : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TEST_WAIT && wait) {
      waiting = true;
      wait();
      waiting = false;
    }
    if (message == WM_TEST_MARK) {
      marks.push_back(static_cast<int>(wParam));
      if (waiting) ++marksWhileWaiting;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::function<void()> wait;
  bool waiting = false;
  std::vector<int> marks;
  int marksWhileWaiting = 0;
};

// Wakes the user-interface thread once after `delay`, unless it is let go
// of first: bounds a wait that would otherwise hang the test.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds delay)
      : m_thread([this, delay] {
          std::unique_lock lock(m_mutex);
          if (!m_stop.wait_for(lock, delay, [this] { return m_stopped; })) WakeUiThread();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    m_stop.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_stopped = false;
  std::thread m_thread;
};

// Waits with PumpMessage until `done` holds; false when it took too long.
bool PumpFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpMessage();
  }
  return true;
}

// One round of a plain native loop, as a message box's or the sheet's own
// loop runs: waits for a message and dispatches it.
void NativeLoopOnce() {
  MSG msg;
  if (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

TEST(UiThreadWaitWin32Test, AWaitInAPostedMessagesHandlerSeesWhatWasPostedBehindIt) {
  Window window;
  bool ran = false;
  bool finished = false;
  // Nothing else is posted while the wait runs; the watchdog only bounds a
  // wait that would otherwise sleep for ever.
  Watchdog watchdog(kHangLimit + 1s);
  window.wait = [&] {
    ran = true;
    finished = PumpFor([&] { return !window.marks.empty(); });
  };
  window.PostMessage(WM_TEST_WAIT);
  window.PostMessage(WM_TEST_MARK, 1);
  // Delivered by a plain native loop, as the sheet's and a message box's
  // loops deliver them (earlier tests may have left messages of their own).
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!ran && std::chrono::steady_clock::now() < deadline) NativeLoopOnce();
  EXPECT_TRUE(finished);
  EXPECT_EQ(window.marks, std::vector<int>{1});
}

struct WaitCase {
  const char* name;
  // `ran`: the call has run on the user-interface thread.
  std::function<void(const std::function<bool()>& ran)> wait;
};

TEST(UiThreadWaitWin32Test, AWorkersCallIsServedFromEveryWait) {
  const WaitCase cases[] = {
      {"Cancel wait (PumpMessage until the call ran)",
       [](const std::function<bool()>& ran) { EXPECT_TRUE(PumpFor(ran)); }},
      {"Sleep on the user-interface thread", [](const std::function<bool()>&) { Sleep(300ms); }},
      {"serial wait slices",
       [](const std::function<bool()>& ran) {
         const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
         while (!ran() && std::chrono::steady_clock::now() < deadline) {
           ServeUiThreadWait();
           std::this_thread::sleep_for(kUiThreadWaitSlice);
         }
       }},
  };
  for (const WaitCase& waitCase : cases) {
    SCOPED_TRACE(waitCase.name);
    Window window;
    std::atomic<bool> calling{false};
    window.wait = [&] { waitCase.wait([&] { return !window.marks.empty(); }); };
    window.PostMessage(WM_TEST_WAIT);
    std::thread worker([&] {
      calling = true;
      window.SendMessage(WM_TEST_MARK, 7);
    });
    while (!calling.load()) std::this_thread::yield();
    PumpPendingMessages();
    worker.join();
    EXPECT_EQ(window.marks, std::vector<int>{7});
    EXPECT_EQ(window.marksWhileWaiting, 1);  // served during the wait, not after it
  }
}

// A Cancel press posted while a stage start keeps the thread busy is held;
// a worker's call made meanwhile queues behind it. Once the press is
// delivered, its Cancel wait (waiting for that worker) must serve the call.
TEST(UiThreadWaitWin32Test, ACallHeldBehindAPressIsServedByThePresssOwnWait) {
  CPropertySheet sheet;  // a running sheet: its messages are held during a busy wait
  sheet.Create();
  Window stage;   // WM_TEST_WAIT: the stage start, busy
  Window cancel;  // WM_TEST_WAIT: the Cancel press, waits for the worker's call
  std::thread worker;
  std::atomic<bool> calling{false};
  bool served = false;
  Watchdog watchdog(kHangLimit + 1s);
  cancel.wait = [&] { served = PumpFor([&] { return !cancel.marks.empty(); }); };
  stage.wait = [&] {
    cancel.PostMessage(WM_TEST_WAIT);
    worker = std::thread([&] {
      calling = true;
      cancel.SendMessage(WM_TEST_MARK, 7);
    });
    while (!calling.load()) std::this_thread::yield();
    Sleep(100ms);  // the call arrives during the busy wait, behind the held press
  };
  stage.PostMessage(WM_TEST_WAIT);
  EXPECT_TRUE(PumpFor([&] { return !cancel.marks.empty(); }));
  worker.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(cancel.marks, std::vector<int>{7});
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

}  // namespace
