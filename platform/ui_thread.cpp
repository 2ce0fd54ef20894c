// The user-interface thread's queue and waits, for every backend.
//
// The rules (platform/README.md, "The user-interface thread's waits"):
//
// - Posted messages and workers' synchronous calls go into one queue, in the
//   order they were made, and are delivered from it by ServeQueue(), which
//   every wait of the user-interface thread calls on every pass: the sheet's
//   loop, the Cancel wait, message boxes, busy waits, the serial reads'
//   slices. No wait with something in the queue sleeps longer than
//   kUiWaitBound before it looks again, so a wake-up that another level of
//   nested waits took cannot leave a worker waiting. A wait with the queue
//   empty is woken by the next Enqueue, and may sleep longer (the sheet's
//   loop: kUiIdleWaitBound).
// - A worker's call runs from every wait, busy waits included. A posted
//   message is held while a busy wait of a running sheet is in progress (the
//   page whose step waits is not re-entered); a change of the sheet's buttons
//   with nothing held ahead of it is the exception (it only changes what is
//   shown). What is held stays in the queue, in its place.
// - A message's handler may itself wait; that wait goes on with what is queued
//   behind the message (a posted Cancel press whose Cancel wait waits for the
//   worker that queued calls behind it).
// - While the input queued during a step is dropped (DiscardQueuedInput),
//   nothing of the program's runs; it runs in the loop after the step.
// - A Cancel gesture during a busy wait is not dropped with the rest of the
//   input: the running sheet remembers it (CPropertySheet::RequestCancel).
//   An urgent message (a terminal's interrupt) is delivered during busy
//   waits too, for the same reason.
#include "platform/ui_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/window.h"
#include "platform/wizard.h"

namespace platform {
namespace {

// A handler that posts again for ever would keep one ServeQueue() from
// ending; it delivers at most this many and asks to be woken for the rest.
constexpr int kDeliveriesPerServe = 10000;

struct WorkerCall {
  const std::function<void()>* work = nullptr;
  bool done = false;  // under g_queueMutex
};

// A posted message, or a worker's call (`call` set).
struct QueuedMessage {
  std::weak_ptr<CWnd*> target;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  WorkerCall* call = nullptr;
  bool urgent = false;  // delivered during busy waits too
};

std::mutex g_queueMutex;
std::condition_variable g_callDone;
std::deque<QueuedMessage> g_queue;

// User-interface thread state (no locking: only that thread touches it).
int g_busyDepth = 0;  // busy waits in progress, nested
bool g_holdEverything = false;
unsigned g_deliveries = 0;  // messages and calls delivered, ever
CPropertySheet* g_currentSheet = nullptr;
bool g_started = false;

bool Holding() { return g_busyDepth > 0 && g_currentSheet != nullptr; }

// The next message that may be delivered now, taken out of the queue.
std::optional<QueuedMessage> TakeDeliverable() {
  const bool holding = Holding();
  std::lock_guard lock(g_queueMutex);
  bool heldAhead = false;
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (!holding || it->call || it->urgent || (!heldAhead && it->message == PSM_SETWIZBUTTONS)) {
      QueuedMessage message = std::move(*it);
      g_queue.erase(it);
      return message;
    }
    heldAhead = true;
  }
  return std::nullopt;
}

void Deliver(const QueuedMessage& message) {
  ++g_deliveries;
  if (message.call) {
    (*message.call->work)();
    {
      std::lock_guard lock(g_queueMutex);
      message.call->done = true;
    }
    g_callDone.notify_all();
    return;
  }
  if (auto alive = message.target.lock()) (*alive)->WindowProc(message.message, message.wParam, message.lParam);
}

void Enqueue(QueuedMessage message) {
  {
    std::lock_guard lock(g_queueMutex);
    g_queue.push_back(std::move(message));
  }
  WakeNative();
}

bool QueueEmpty() {
  std::lock_guard lock(g_queueMutex);
  return g_queue.empty();
}

bool BusyWait(Duration duration);

// Called on the user-interface thread only.
void EnsureStarted() {
  if (g_started || !StartNativeUiThread()) return;
  g_started = true;
  SetUiThreadWait(BusyWait);
}

class BusyScope {
 public:
  BusyScope() { ++g_busyDepth; }
  ~BusyScope() {
    if (--g_busyDepth > 0) return;
    EndNativeBusyWait();
    // What was held is delivered by the loop the step returns to.
    if (!QueueEmpty()) WakeNative();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// The user-interface thread's wait on the real clock (installed through
// SetUiThreadWait): waits `duration` as a busy wait; a zero duration is one
// pass without sleeping (the serial reads' slices). Off that thread it
// declines.
bool BusyWait(Duration duration) {
  if (!IsUiThread()) return false;
  BusyScope busy;
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    // What is queued now first, so that a text set before the wait is
    // painted before it.
    ServeQueue();
    ProcessNativeEvents(true);
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) break;
    WaitForNativeEvents(std::min<Duration>(remaining, kUiWaitBound), true);
  }
  return true;
}

// One pass of a wait that takes input: what is queued, then the system's.
// Returns whether anything was handled.
bool ServePass() {
  const unsigned before = g_deliveries;
  ServeQueue();
  const bool native = ProcessNativeEvents(false);
  ServeQueue();
  return native || g_deliveries != before;
}

}  // namespace

void ServeQueue() {
  if (g_holdEverything) return;
  for (int delivered = 0; delivered < kDeliveriesPerServe; ++delivered) {
    std::optional<QueuedMessage> message = TakeDeliverable();
    if (!message) return;
    Deliver(*message);
  }
  WakeNative();
}

void NoteCancelInput() {
  if (g_currentSheet && g_currentSheet->IsCancelEnabled()) g_currentSheet->RequestCancel();
}

void SetCurrentSheet(CPropertySheet* sheet) {
  g_currentSheet = sheet;
  if (!Holding()) WakeNative();  // what a busy wait held for it is free now
}

CPropertySheet* CurrentSheet() { return g_currentSheet; }

void CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Enqueue({m_alive, message, wParam, lParam, nullptr, false});
}

void CWnd::PostUrgentMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Enqueue({m_alive, message, wParam, lParam, nullptr, true});
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  InvokeOnUiThread([&] { result = WindowProc(message, wParam, lParam); });
  return result;
}

void InvokeOnUiThread(const std::function<void()>& work) {
  if (IsUiThread() || !HasUiThread()) {
    work();
    return;
  }
  WorkerCall call{&work};
  QueuedMessage queued;
  queued.call = &call;
  Enqueue(std::move(queued));
  std::unique_lock lock(g_queueMutex);
  g_callDone.wait(lock, [&] { return call.done; });
}

void PumpMessage() { WaitForMessage(kUiWaitBound); }

void WaitForMessage(Duration bound) {
  EnsureStarted();
  // What is queued already first; sleeps only when nothing was.
  if (ServePass()) return;
  // With the queue empty, whatever is queued next wakes this wait (the
  // innermost, the one running), so it may sleep its whole bound. What is
  // still queued was held or its wake-up taken by another level: looked at
  // again within kUiWaitBound.
  WaitForNativeEvents(QueueEmpty() ? bound : std::min<Duration>(bound, kUiWaitBound), false);
  ServePass();
}

void PumpPendingMessages() {
  EnsureStarted();
  ServePass();
}

void WakeUiThread() { WakeNative(); }

void DiscardQueuedInput() {
  if (!IsUiThread()) return;
  EnsureStarted();
  {
    BusyScope busy;
    const bool outer = std::exchange(g_holdEverything, true);
    ProcessNativeEvents(true);
    g_holdEverything = outer;
  }
  WakeNative();  // what was queued meanwhile runs in the loop
}

bool IsBusyWaiting() { return g_busyDepth > 0; }

void StartUiThread() { EnsureStarted(); }

}  // namespace platform
