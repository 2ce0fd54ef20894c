// Window messages on Qt's event loop.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/qt_native.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace platform {
namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Calls from workers that wait until the user-interface thread has run them
// (AppendLog, the installing notice). Qt's blocking queued call is a posted
// event, and a Qt wait that was itself entered from a posted event (the
// console presses Cancel by a posted message, and the Cancel wait pumps
// inside it) does not dispatch posted events: both threads would wait for
// ever. So the calls wait in this queue, which every wait of the
// user-interface thread runs itself (RunWorkerCalls), and which a Qt event
// also runs wherever Qt is free to deliver it.
class WorkerCalls {
 public:
  // Worker side: queues `work` and waits until the user-interface thread ran it.
  void Run(const std::function<void()>& work) {
    Call call{&work};
    std::unique_lock lock(m_mutex);
    m_queue.push_back(&call);
    m_signal.notify_all();
    lock.unlock();
    WakeUiThread();
    lock.lock();
    m_signal.wait(lock, [&call] { return call.done; });
  }

  // User-interface thread: runs what is queued; true when there was any.
  bool RunQueued() {
    std::unique_lock lock(m_mutex);
    if (m_queue.empty()) return false;
    while (!m_queue.empty()) {
      Call* call = m_queue.front();
      m_queue.pop_front();
      lock.unlock();
      (*call->work)();
      lock.lock();
      call->done = true;
    }
    m_signal.notify_all();
    return true;
  }

  // User-interface thread: waits until a call is queued, a wake-up or a
  // message comes, or `slice` has passed; false when the slice passed.
  bool WaitForWork(std::chrono::milliseconds slice) {
    std::unique_lock lock(m_mutex);
    const bool woken = m_signal.wait_for(lock, slice, [this] { return !m_queue.empty() || m_woken; });
    m_woken = false;
    return woken;
  }

  void Wake() {
    std::lock_guard lock(m_mutex);
    m_woken = true;
    m_signal.notify_all();
  }

 private:
  struct Call {
    const std::function<void()>* work;
    bool done = false;
  };
  std::mutex m_mutex;
  std::condition_variable m_signal;
  std::deque<Call*> m_queue;
  bool m_woken = false;
};

WorkerCalls& PendingWorkerCalls() {
  static WorkerCalls calls;
  return calls;
}

// How deep the user-interface thread is in the handling of posted events; a
// wait entered there cannot rely on Qt to wake it for a worker's call.
thread_local int g_postedEventDepth = 0;
// Posted events handled so far, to tell whether a nested wait got any.
thread_local std::uint64_t g_postedEventsDelivered = 0;
// A wait inside a posted event looks for Qt's other events (repaint, input,
// timers) this often.
constexpr std::chrono::milliseconds kNestedWaitSlice{10};

struct MessageEvent : QEvent {
  MessageEvent(std::weak_ptr<CWnd*> target, UINT message, WPARAM w, LPARAM l)
      : QEvent(kMessageEvent), target(std::move(target)), message(message), wParam(w), lParam(l) {}
  std::weak_ptr<CWnd*> target;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class DispatcherObject : public QObject {
 public:
  bool event(QEvent* event) override {
    struct Depth {
      Depth() {
        ++g_postedEventDepth;
        ++g_postedEventsDelivered;
      }
      ~Depth() { --g_postedEventDepth; }
    } depth;
    if (event->type() == kMessageEvent) {
      auto* message = static_cast<MessageEvent*>(event);
      if (auto alive = message->target.lock()) (*alive)->WindowProc(message->message, message->wParam, message->lParam);
      return true;
    }
    if (event->type() == kWakeEvent) {
      PendingWorkerCalls().RunQueued();
      return true;
    }
    return QObject::event(event);
  }
};

}  // namespace

QObject* Dispatcher() {
  // Created on first use, which is on the user-interface thread (start-up
  // or test set-up), and moved there in case a worker got here first.
  static DispatcherObject* dispatcher = [] {
    auto* object = new DispatcherObject();
    if (QCoreApplication* app = QCoreApplication::instance()) object->moveToThread(app->thread());
    return object;
  }();
  return dispatcher;
}

CWnd::CWnd() : m_alive(std::make_shared<CWnd*>(this)) {}
CWnd::~CWnd() = default;

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageMapEntry& entry : GetMessageMap()) {
    if (entry.message != message) continue;
    if (message == WM_COMMAND) {
      if (static_cast<int>(LowWord(wParam)) != (entry.controlId & 0xFFFF) || HighWord(wParam) != entry.code) continue;
    } else if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->idFrom != entry.controlId || header->code != entry.code) continue;
    }
    return entry.handler(*this, wParam, lParam);
  }
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

void CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  QCoreApplication::postEvent(Dispatcher(), new MessageEvent(m_alive, message, wParam, lParam));
  PendingWorkerCalls().Wake();  // a nested wait on the user-interface thread
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  InvokeOnUiThread([&] { result = WindowProc(message, wParam, lParam); });
  return result;
}

bool IsUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void InvokeOnUiThread(const std::function<void()>& work) {
  if (IsUiThread() || !QCoreApplication::instance()) {
    work();
    return;
  }
  PendingWorkerCalls().Run(work);
}

void PumpMessage() {
  Dispatcher();
  if (g_postedEventDepth == 0) {
    // A worker's call comes with a wake-up event, which runs it in its
    // place among the messages the worker posted before it.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return;
  }
  // Inside a posted event, Qt's own wait would not deliver what is posted
  // meanwhile: deliver it here, in order, and wait on the workers' calls and
  // wake-ups, looking at Qt's other events (repaint, input, timers) between
  // slices.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  for (;;) {
    const std::uint64_t delivered = g_postedEventsDelivered;
    QCoreApplication::sendPostedEvents();
    const bool other = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
    if (other || g_postedEventsDelivered != delivered) return;
    PendingWorkerCalls().WaitForWork(kNestedWaitSlice);
  }
}

void PumpPendingMessages() {
  Dispatcher();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WakeUiThread() {
  PendingWorkerCalls().Wake();
  if (QCoreApplication::instance()) QCoreApplication::postEvent(Dispatcher(), new QEvent(kWakeEvent));
}

}  // namespace platform
