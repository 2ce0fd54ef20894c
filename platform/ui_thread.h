// Backend-internal: the user-interface thread's queue and waits.
//
// The rules of the user-interface thread (which posted messages are held,
// when a worker's call runs, what a busy wait takes and drops, how nested
// waits go on) live once, in ui_thread.cpp, for every backend. A backend
// supplies only the primitives below: waking the thread, handling what the
// system has queued for it, and sleeping until the system has something or
// a bound has passed. Included only by the platform's own files.
//
// Thread safety: WakeNative() and the queue (CWnd::PostMessage,
// InvokeOnUiThread) from any thread; everything else on the user-interface
// thread.
#pragma once

#include "platform/clock.h"
#include "platform/types.h"

namespace platform {

class CPropertySheet;

// ---- Supplied by the backend (qt/window.cpp, win32/window.cpp) -----------

// Makes the user-interface thread's current wait, and the system's own loops
// (a native modal loop, a context menu), come round to ServeQueue() soon.
// Any thread.
void WakeNative();
// Handles what the system has queued for the user-interface thread now,
// without waiting. While `busy`, user input is dropped (a Cancel gesture
// among it goes to NoteCancelInput()), the window manager's close is refused,
// and the program's own timers and notifications wait; painting, layout and
// the toolkit's own timers go on. Returns whether anything was handled.
bool ProcessNativeEvents(bool busy);
// Sleeps until the system has something new for the user-interface thread,
// WakeNative() is called, or `bound` has passed, and handles what came with
// the same rules as ProcessNativeEvents(busy).
void WaitForNativeEvents(Duration bound, bool busy);
// A busy wait has ended: what it held back on the system's side (paused
// notifications) goes on.
void EndNativeBusyWait();
// Prepares the user-interface thread's side of the backend, on that thread;
// false when the toolkit is not there yet.
bool StartNativeUiThread();

// ---- Shared (ui_thread.cpp), called by the backends -----------------------

// Called by the toolkit's start-up on the user-interface thread (and by the
// first wait there): from here on a Sleep() on that thread is a busy wait.
void StartUiThread();

// Delivers the program's queued messages and workers' calls as the rules
// allow now. Reentrant: a handler that waits goes on with what is queued
// behind its own message.
void ServeQueue();
// A Cancel gesture of the user (a click on the sheet's Cancel button, Escape,
// the window's close) that came during a busy wait: the running sheet
// remembers it when its Cancel button is enabled.
void NoteCancelInput();
// The sheet that runs: its posted messages are held during busy waits, and a
// Cancel gesture is meant for it. Null when none runs.
void SetCurrentSheet(CPropertySheet* sheet);
CPropertySheet* CurrentSheet();

// The longest a wait of the user-interface thread sleeps before it looks at
// the queue again by itself, whether or not it was woken: a wake-up taken by
// another level of nested waits costs at most this.
inline constexpr Milliseconds kUiWaitBound{50};

}  // namespace platform
