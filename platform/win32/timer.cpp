// The repeating timer on the Win32 message loop: SetTimer on no window, with
// a timer procedure. The system then queues WM_TIMER for the thread that set
// it (the user-interface thread), and DispatchMessage in whichever loop that
// thread is running calls the procedure. A WM_TIMER is only generated when
// the queue is otherwise empty and is never queued twice, so a late loop
// sees one tick, not a backlog.
//
// A tick that comes while the thread is in a busy wait, or while this
// timer's own tick is still running (the tick may pump messages itself, as
// the presenter's Cancel does), is dropped: the next one comes an interval
// later.
#include "platform/timer.h"
#include "platform/window.h"

// After the layer's headers: <windows.h> defines some of their names as macros.
#include <windows.h>

#include <algorithm>
#include <map>

namespace {

struct TimerState {
  std::function<void()> tick;
  bool ticking = false;
};

// The live timers by the id the system gave them (user-interface thread only).
std::map<UINT_PTR, TimerState*>& Timers() {
  static std::map<UINT_PTR, TimerState*> timers;
  return timers;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  const auto found = Timers().find(id);
  if (found == Timers().end()) return;  // killed after the message was queued
  TimerState& timer = *found->second;
  if (timer.ticking || platform::IsBusyWaiting()) return;
  timer.ticking = true;
  timer.tick();
  // The tick may have stopped or destroyed its own timer.
  const auto still = Timers().find(id);
  if (still != Timers().end()) still->second->ticking = false;
}

}  // namespace

namespace platform {

struct RepeatingTimer::Impl {
  TimerState state;
  UINT_PTR id = 0;
};

RepeatingTimer::RepeatingTimer(Milliseconds interval, std::function<void()> tick) : m_impl(std::make_unique<Impl>()) {
  m_impl->state.tick = std::move(tick);
  const auto milliseconds = static_cast<::UINT>(
      std::max<Milliseconds::rep>(interval.count(), static_cast<Milliseconds::rep>(USER_TIMER_MINIMUM)));
  m_impl->id = SetTimer(nullptr, 0, milliseconds, OnTimer);
  if (m_impl->id != 0) Timers()[m_impl->id] = &m_impl->state;
}

RepeatingTimer::~RepeatingTimer() { Stop(); }

void RepeatingTimer::Stop() {
  if (m_impl->id == 0) return;
  KillTimer(nullptr, m_impl->id);
  Timers().erase(m_impl->id);
  m_impl->id = 0;
}

}  // namespace platform
