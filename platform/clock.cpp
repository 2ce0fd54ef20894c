#include "platform/clock.h"

#include <thread>

namespace platform {
namespace {
RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
}  // namespace

TimePoint RealClock::Now() const { return std::chrono::steady_clock::now(); }

void RealClock::Sleep(Duration duration) {
  if (duration > Duration::zero()) std::this_thread::sleep_for(duration);
}

TimePoint VirtualClock::Now() const { return TimePoint(Duration(m_ticks.load())); }

void VirtualClock::Advance(Duration duration) {
  if (duration > Duration::zero()) m_ticks.fetch_add(duration.count());
}

Clock& CurrentClock() { return *g_clock.load(); }

ScopedClock::ScopedClock(Clock& clock) : m_previous(g_clock.exchange(&clock)) {}
ScopedClock::~ScopedClock() { g_clock.store(m_previous); }

}  // namespace platform
