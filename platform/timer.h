// A repeating timer on the user-interface thread.
//
// The console presenter looks every 100 ms whether a transfer worker has
// ended and whether a Cancel it had to put off can be pressed now. That look
// must run on the user-interface thread, between the messages it handles,
// never in the middle of a step: so the timer's ticks are delivered by that
// thread's message loop (PumpMessage, the sheet's loop, a message box's),
// like any other message.
//
// While the user-interface thread is in a busy wait (platform/README.md) no
// tick is delivered: a tick that falls due then is dropped, and the timer
// fires again one interval later. Ticks never pile up: a late loop gets one.
//
// Backends: Qt's timers (qt/timer.cpp); SetTimer with a timer procedure,
// dispatched by the Win32 message loop (win32/timer.cpp).
//
// Thread safety: user-interface thread only; `tick` runs there.
#pragma once

#include <functional>
#include <memory>

#include "platform/clock.h"

namespace platform {

class RepeatingTimer {
 public:
  // Starts at once: the first tick comes one `interval` from now.
  RepeatingTimer(Milliseconds interval, std::function<void()> tick);
  ~RepeatingTimer();  // stops
  // No tick runs after this (also when called from the timer's own tick).
  void Stop();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
