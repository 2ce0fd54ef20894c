// The user-interface thread's waits: a worker's synchronous call is served
// from each of them, a wait nested in a posted message's handler sees what
// was posted behind it, and a busy wait takes no user input and holds the
// posted messages of a running sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/window.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr UINT WM_TEST_WAIT = WM_USER + 0x300;
constexpr UINT WM_TEST_MARK = WM_USER + 0x301;
// Far longer than any of these waits takes when it works.
constexpr auto kHangLimit = 5s;

// Runs `wait` as the handler of a posted message, so that the wait is nested
// in the delivery of the posted events, as the Cancel wait under a posted
// Cancel press (or the console's step) is.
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

// Waits with PumpMessage until `done` holds; false when it took too long
// (a hang: nothing woke the wait).
bool PumpFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpMessage();
  }
  return true;
}

TEST(UiThreadWaitTest, AWaitInAPostedMessagesHandlerSeesWhatWasPostedBehindIt) {
  Window window;
  bool sawMark = false;
  bool finished = false;
  // Nothing else is posted while the wait runs: before the fix the wait slept
  // for ever (the watchdog below only bounds that).
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { WakeUiThread(); });
  watchdog.start(kHangLimit + 1s);
  window.wait = [&] {
    finished = PumpFor([&] { return !window.marks.empty(); });
    sawMark = !window.marks.empty();
  };
  window.PostMessage(WM_TEST_WAIT);
  window.PostMessage(WM_TEST_MARK, 1);
  // Delivered by the event loop itself, as the sheet's and a message box's
  // loops deliver them.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(sawMark);
}

// Each wait the user-interface thread can be in, run while a worker makes a
// synchronous call that was queued behind the wait's own posted message.
struct WaitCase {
  const char* name;
  // `ran`: the call has run on the user-interface thread.
  std::function<void(const std::function<bool()>& ran)> wait;
};

TEST(UiThreadWaitTest, AWorkersCallIsServedFromEveryWait) {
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
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    EXPECT_EQ(window.marks, std::vector<int>{7});
    EXPECT_EQ(window.marksWhileWaiting, 1);  // served during the wait, not after it
  }
}

TEST(UiThreadWaitTest, ABusyWaitDropsInputAndHoldsTheSheetsMessagesUntilItEnds) {
  CPropertySheet sheet;  // a running sheet: its messages are held
  sheet.Create();
  Window window;
  QPushButton button;
  button.resize(80, 24);
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  const QPointF inside(10, 10);
  const auto click = [&] {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(
          &button, new QMouseEvent(type, inside, inside, inside, Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    }
  };
  std::vector<int> marksDuringSleep;
  window.wait = [&] {
    click();
    window.PostMessage(WM_TEST_MARK, 2);
    Sleep(50ms);
    marksDuringSleep = window.marks;
  };
  window.PostMessage(WM_TEST_WAIT);
  PumpPendingMessages();
  PumpPendingMessages();
  EXPECT_TRUE(marksDuringSleep.empty());  // held while the page's step waited
  EXPECT_EQ(window.marks, std::vector<int>{2});
  EXPECT_EQ(clicks, 0);  // the click made while busy is gone, not delivered late

  click();  // not busy: a click is a click
  PumpPendingMessages();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
