// The user-interface thread's waits, on every backend: a worker's
// synchronous call is served from each of them, a wait nested in a message's
// handler goes on with what is queued behind that message (also when both
// were held by a busy wait), and no interleaving of posts, calls, busy waits
// and nested waits leaves either thread waiting for ever. A hang here ends
// under the test rig's watchdog, with every thread's stack.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/wizard.h"
#include "tests/support/pump.h"
#include "tests/support/wait_probe.h"
#include "tests/support/watchdog.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using zqtest::WM_TEST_MARK;
using zqtest::WM_TEST_WAIT;
using Window = zqtest::WaitProbe;

// Far longer than any of these waits takes when it works.
constexpr auto kHangLimit = 5s;

// The Cancel wait's shape: PumpMessage until `done`. False when it took too
// long; a wait that sleeps for ever is stopped by the watchdog.
bool PumpFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpMessage();
  }
  return true;
}

// The sheet's loop shape: waits that sleep until something comes, looking
// again by themselves only after kHangLimit, until `done`. False when that
// took longer than kHangLimit: a wake-up that never reached the sleeping
// wait.
bool SleepUntilWoken(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    WaitForMessage(kHangLimit);
  }
  return true;
}

TEST(UiThreadWaitTest, AWaitInAPostedMessagesHandlerGoesOnWithWhatWasPostedBehindIt) {
  Window window;
  bool finished = false;
  window.wait = [&] { finished = PumpFor([&] { return !window.marks.empty(); }); };
  window.PostMessage(WM_TEST_WAIT);
  window.PostMessage(WM_TEST_MARK, 1);
  PumpPendingMessages();
  EXPECT_TRUE(finished);
  EXPECT_EQ(window.marks, std::vector<int>{1});
}

// A stage start (a busy wait of a running sheet) holds a Cancel press and
// what comes after it. Once the step has returned, the press is delivered,
// and its Cancel wait must go on with what was held behind it.
TEST(UiThreadWaitTest, AHeldPresssWaitGoesOnWithWhatWasHeldBehindIt) {
  CPropertySheet sheet;  // a running sheet: its messages are held during a busy wait
  sheet.Create();
  Window stage, cancel;
  bool served = false;
  cancel.wait = [&] { served = PumpFor([&] { return !cancel.marks.empty(); }); };
  stage.wait = [&] {
    cancel.PostMessage(WM_TEST_WAIT);
    Sleep(20ms);
    cancel.PostMessage(WM_TEST_MARK, 3);
    Sleep(20ms);
  };
  stage.PostMessage(WM_TEST_WAIT);
  EXPECT_TRUE(zqtest::PumpUntil([&] { return !cancel.marks.empty(); }, kHangLimit));
  EXPECT_TRUE(served);
  EXPECT_EQ(cancel.marks, std::vector<int>{3});
  EXPECT_EQ(cancel.marksWhileWaiting, 1);
}

// The interleaving of the hang seen under load: a Cancel press held by a
// stage start, a worker whose log append is queued behind it meanwhile, and
// the press's Cancel wait waiting for that worker.
TEST(UiThreadWaitTest, AWorkersCallQueuedBehindAHeldPressIsServed) {
  CPropertySheet sheet;
  sheet.Create();
  Window stage, cancel;
  std::thread worker;
  std::atomic<bool> calling{false};
  std::atomic<bool> workerDone{false};
  bool pressWaited = false;
  cancel.wait = [&] { pressWaited = PumpFor([&] { return workerDone.load(); }); };
  stage.wait = [&] {
    cancel.PostMessage(WM_TEST_WAIT);
    worker = std::thread([&] {
      calling = true;
      cancel.SendMessage(WM_TEST_MARK, 7);
      workerDone = true;
      WakeUiThread();
    });
    // The step goes on for a while after the worker has queued its call.
    while (!calling.load()) Sleep(1ms);
    Sleep(200ms);
  };
  stage.PostMessage(WM_TEST_WAIT);
  EXPECT_TRUE(zqtest::PumpUntil([&] { return workerDone.load() && !cancel.waiting; }, kHangLimit));
  worker.join();
  EXPECT_TRUE(pressWaited);
  EXPECT_EQ(cancel.marks, std::vector<int>{7});
}

struct WaitCase {
  const char* name;
  // `ran`: the call has run on the user-interface thread.
  std::function<void(const std::function<bool()>& ran)> wait;
};

TEST(UiThreadWaitTest, AWorkersCallIsServedFromEveryWait) {
  const WaitCase cases[] = {
      {"Cancel wait (PumpMessage until the call ran)",
       [](const std::function<bool()>& ran) { EXPECT_TRUE(PumpFor(ran)); }},
      {"a loop that sleeps until woken (the sheet's)",
       [](const std::function<bool()>& ran) { EXPECT_TRUE(SleepUntilWoken(ran)); }},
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

// Random interleavings of what the user-interface thread and a worker do to
// each other: posted messages whose handlers wait (nested, busy or not),
// workers' calls and posts, busy waits, the drop of queued input, a sheet
// that runs or not. Every run must end, every call must have run, and the
// posted messages must arrive in the order they were posted; the wait that
// ends each run sleeps until woken.
TEST(UiThreadWaitTest, NoInterleavingOfPostsCallsAndNestedWaitsHangs) {
  std::uint64_t seed = std::random_device{}();
  if (const char* given = std::getenv("ZQ_WAIT_SEED")) seed = std::strtoull(given, nullptr, 10);
  int runs = 150;
  if (const char* given = std::getenv("ZQ_WAIT_RUNS")) {
    runs = std::max(1, std::atoi(given));
    zqtest::SetTestTimeLimit(std::chrono::seconds(30 + runs / 20));  // about 10 ms a run, under load
  }
  std::cout << "ZQ_WAIT_SEED=" << seed << '\n';
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);
  const auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };

  for (int run = 0; run < runs; ++run) {
    zqtest::SetWatchdogContext("ZQ_WAIT_SEED=" + std::to_string(seed) + ", run " + std::to_string(run));
    std::unique_ptr<CPropertySheet> sheet;
    if (pick(2) == 0) {
      sheet = std::make_unique<CPropertySheet>();
      sheet->Create();
    }
    Window window;
    std::vector<int> posted;  // in the order posted by this thread
    std::atomic<int> callsRun{0};
    const int calls = 1 + pick(6);
    const int workerPosts = pick(4);
    std::atomic<bool> workerDone{false};
    // What the handler of each WM_TEST_WAIT does: a Cancel-like wait for the
    // worker, a busy wait, a drop of queued input, or nothing.
    const int shape = pick(4);
    window.wait = [&, shape] {
      switch (shape) {
        case 0:
          PumpFor([&] { return workerDone.load(); });
          break;
        case 1:
          Sleep(5ms);
          break;
        case 2:
          DiscardQueuedInput();
          break;
        default:
          break;
      }
    };
    std::thread worker([&] {
      std::mt19937_64 workerRandom(seed + static_cast<std::uint64_t>(run));
      for (int i = 0; i < calls; ++i) {
        if (workerRandom() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(workerRandom() % 3000));
        if (i < workerPosts) window.PostMessage(WM_TEST_MARK, 1000 + i);
        InvokeOnUiThread([&] { ++callsRun; });
      }
      workerDone = true;
      WakeUiThread();
    });
    const int steps = 1 + pick(6);
    for (int step = 0; step < steps; ++step) {
      switch (pick(5)) {
        case 0:
          window.PostMessage(WM_TEST_WAIT);
          break;
        case 1:
          posted.push_back(step);
          window.PostMessage(WM_TEST_MARK, step);
          break;
        case 2:
          Sleep(std::chrono::milliseconds(pick(10)));  // a busy wait of the step
          break;
        case 3:
          DiscardQueuedInput();
          break;
        default:
          PumpPendingMessages();
          break;
      }
    }
    // The sheet's loop: it sleeps until something comes, so every post and
    // call must wake it, whichever level of waits took the wake-up before.
    const bool ended =
        SleepUntilWoken([&] { return workerDone.load() && callsRun.load() == calls && window.waiting == 0; });
    worker.join();
    PumpPendingMessages();
    ASSERT_TRUE(ended) << "run " << run << " of ZQ_WAIT_SEED=" << seed;
    std::vector<int> mine;
    for (const int mark : window.marks) {
      if (mark < 1000) mine.push_back(mark);
    }
    ASSERT_EQ(mine, posted) << "run " << run << " of ZQ_WAIT_SEED=" << seed;
  }
}

}  // namespace
