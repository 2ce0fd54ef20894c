// The clock every wait of the program goes through.
//
// The tester protocol is a sequence of commands separated by fixed pauses and
// reads with time-outs. Production waits in real time; engine and page tests
// install a virtual clock, on which a sleep only moves the time forward, so
// that "20 reads 100 ms apart" is asserted exactly and runs in microseconds.
//
// Thread safety: Now(), Sleep() and ServeUiThreadWait() may be called from
// any thread. Install() is for test set-up only, while no other thread uses
// the clock.
#pragma once

#include <atomic>
#include <chrono>

namespace platform {

using Milliseconds = std::chrono::milliseconds;
using Duration = std::chrono::nanoseconds;
// Time since an arbitrary epoch; only differences mean anything.
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  virtual void Sleep(Duration duration) = 0;
  // True for a clock on which time moves only when somebody sleeps.
  virtual bool IsVirtual() const = 0;
};

class RealClock final : public Clock {
 public:
  TimePoint Now() const override;
  void Sleep(Duration duration) override;
  bool IsVirtual() const override { return false; }
};

// Time moves only by Sleep() and Advance(); starts at zero.
class VirtualClock final : public Clock {
 public:
  TimePoint Now() const override;
  void Sleep(Duration duration) override { Advance(duration); }
  bool IsVirtual() const override { return true; }
  void Advance(Duration duration);
  Duration Elapsed() const { return Duration(m_ticks.load()); }

 private:
  std::atomic<Duration::rep> m_ticks{0};
};

// The clock in force: the real clock unless a test installed another.
Clock& CurrentClock();

// Installs `clock` as the clock in force until the guard goes out of scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* m_previous;
};

// The user-interface thread's waits. On the real clock a Sleep() on the
// user-interface thread does not block it: the toolkit's backend installs a
// handler that waits there while it keeps the windows painted, runs the
// workers' synchronous calls and discards user input (platform/README.md).
// The handler returns false when it cannot serve the calling thread, and the
// sleep blocks as usual. Installed once, at start-up.
using UiThreadWait = bool (*)(Duration duration);
void SetUiThreadWait(UiThreadWait wait);
// A wait for a device (a serial read on the user-interface thread) runs in
// slices of at most this length and calls ServeUiThreadWait() between them.
inline constexpr Milliseconds kUiThreadWaitSlice{10};
// Serves the user-interface thread as a Sleep() there does, without waiting,
// and returns true; on any other thread it does nothing and returns false.
bool ServeUiThreadWait();

inline void Sleep(Duration duration) { CurrentClock().Sleep(duration); }
inline TimePoint Now() { return CurrentClock().Now(); }

}  // namespace platform
