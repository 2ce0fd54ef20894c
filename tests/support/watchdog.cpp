/*
 * One background thread enforces the time bound while gtest events drive it. The listener arms a
 * deadline when a test starts and disarms it when the test ends; the thread sleeps on a condition
 * variable until that deadline or a notification. Both sides share one state object, and its mutex
 * guards the deadline, the flags and the texts to print.
 */
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zqtest {
namespace {

using Clock = std::chrono::steady_clock;

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  Clock::time_point deadline;
  std::chrono::seconds limit{0};
  std::chrono::seconds defaultLimit{60};
  std::string test;
  std::string context;
  bool stopping = false;
  std::thread thread;
};

State& Watch() {
  static State* state = new State();  // lives as long as the process: the watchdog thread uses it
  return *state;
}

// Runs on the watchdog thread with the mutex held, so a test finishing now blocks in OnTestEnd and
// cannot disarm or change the texts being printed. _Exit runs no destructors or exit handlers,
// hence the flushes by hand.
[[noreturn]] void Bite(const std::string& test, std::chrono::seconds limit, const std::string& context) {
  std::fprintf(stderr, "\n*** watchdog: %s ran longer than its bound of %lld s: it is stopped.\n", test.c_str(),
               static_cast<long long>(limit.count()));
  if (!context.empty()) std::fprintf(stderr, "*** watchdog: context: %s\n", context.c_str());
  std::fprintf(stderr, "*** watchdog: the stack of every thread:\n");
  std::fflush(stderr);
  PrintEveryThreadsStack();
  std::fprintf(stderr, "*** watchdog: %s FAILED (time-out)\n", test.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(70);
}

// Each wake-up re-reads the flags and the deadline, so a spurious wake-up or a moved deadline does
// no harm.
void Run() {
  State& state = Watch();
  std::unique_lock lock(state.mutex);
  for (;;) {
    if (state.stopping) return;
    if (!state.armed) {
      state.changed.wait(lock);
      continue;
    }
    if (Clock::now() >= state.deadline) Bite(state.test, state.limit, state.context);
    state.changed.wait_until(lock, state.deadline);
  }
}

// The caller holds the mutex and notifies afterwards. Time counts from this call, not from the
// test's start: 60 s at scale 3 ends 180 s from now.
void Arm(std::chrono::seconds limit) {
  State& state = Watch();
  state.limit = limit * WatchdogScale();
  state.deadline = Clock::now() + state.limit;
  state.armed = true;
}

class Listener : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& info) override {
    State& state = Watch();
    {
      std::lock_guard lock(state.mutex);
      state.test = std::string(info.test_suite_name()) + "." + info.name();
      // Otherwise a hang here would print the previous test's context.
      state.context.clear();
      Arm(state.defaultLimit);
    }
    state.changed.notify_all();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    State& state = Watch();
    {
      std::lock_guard lock(state.mutex);
      state.armed = false;
    }
    state.changed.notify_all();
  }
};

}  // namespace

int WatchdogScale() {
#if defined(__SANITIZE_THREAD__)
  return 5;
#elif defined(__SANITIZE_ADDRESS__)
  return 3;
#else
  return 1;
#endif
}

void InstallWatchdog(std::chrono::seconds defaultLimit) {
  Watch().defaultLimit = defaultLimit;
  // gtest takes ownership of the listener.
  testing::UnitTest::GetInstance()->listeners().Append(new Listener());
  Watch().thread = std::thread(Run);
}

void StopWatchdog() {
  State& state = Watch();
  {
    std::lock_guard lock(state.mutex);
    state.stopping = true;
  }
  state.changed.notify_all();
  // Joined after the mutex is released, because Run needs it to see the flag.
  if (state.thread.joinable()) state.thread.join();
}

void SetTestTimeLimit(std::chrono::seconds limit) {
  State& state = Watch();
  {
    std::lock_guard lock(state.mutex);
    // Between tests this does nothing; the next start sets the default limit.
    if (state.armed) Arm(limit);
  }
  state.changed.notify_all();
}

void SetWatchdogContext(const std::string& context) {
  State& state = Watch();
  std::lock_guard lock(state.mutex);
  state.context = context;
}

}  // namespace zqtest
