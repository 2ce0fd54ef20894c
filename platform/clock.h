// The clock every wait of the program goes through.
//
// The tester protocol is a sequence of commands separated by fixed pauses and
// reads with time-outs. Production waits in real time; engine and page tests
// install a virtual clock, on which a sleep only moves the time forward, so
// that "20 reads 100 ms apart" is asserted exactly and runs in microseconds.
//
// Thread safety: Now() and Sleep() may be called from any thread. Install()
// is for test set-up only, while no other thread uses the clock.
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

inline void Sleep(Duration duration) { CurrentClock().Sleep(duration); }
inline TimePoint Now() { return CurrentClock().Now(); }

}  // namespace platform
