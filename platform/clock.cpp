/*
 * Sends each wait through one replaceable clock, and lets a sleep on the real clock be served by
 * the installed handler before it blocks the thread.
 */
#include "platform/clock.h"

#include <thread>

namespace platform {
namespace {
RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
std::atomic<UiThreadWait> g_uiThreadWait{nullptr};
}  // namespace

void SetUiThreadWait(UiThreadWait wait) { g_uiThreadWait.store(wait); }

bool ServeUiThreadWait() {
  const UiThreadWait wait = g_uiThreadWait.load();
  // A zero duration asks the handler to serve the thread without waiting.
  return wait && wait(Duration::zero());
}

TimePoint RealClock::Now() const { return std::chrono::steady_clock::now(); }

void RealClock::Sleep(Duration duration) {
  if (duration <= Duration::zero()) return;
  if (const UiThreadWait wait = g_uiThreadWait.load(); wait && wait(duration)) return;
  std::this_thread::sleep_for(duration);
}

TimePoint VirtualClock::Now() const { return TimePoint(Duration(m_ticks.load())); }

void VirtualClock::Advance(Duration duration) {
  // Ignoring negative durations keeps virtual time from running backwards.
  if (duration > Duration::zero()) m_ticks.fetch_add(duration.count());
}

Clock& CurrentClock() { return *g_clock.load(); }

ScopedClock::ScopedClock(Clock& clock) : m_previous(g_clock.exchange(&clock)) {}
// Nested guards must end in reverse order to restore the right clock.
ScopedClock::~ScopedClock() { g_clock.store(m_previous); }

}  // namespace platform
