// Window messages on Qt's event loop, the workers' synchronous calls, and the
// user-interface thread's waits (the rules are in platform/README.md).
#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QInputEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/qt_native.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/wizard.h"

namespace platform {
namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// Delivers the posted messages held during a busy wait.
const QEvent::Type kReleaseEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct WorkerCall;

// A posted message, or a worker's synchronous call (`call` set).
struct PostedMessage {
  std::weak_ptr<CWnd*> target;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  WorkerCall* call = nullptr;
};

struct MessageEvent : QEvent {
  explicit MessageEvent(PostedMessage message) : QEvent(kMessageEvent), message(std::move(message)) {}
  PostedMessage message;
};

// User-interface thread state (no locking: only that thread touches it).
int g_busyDepth = 0;  // busy waits in progress, nested
// Posted messages (and the calls behind them) that arrived during a busy
// wait of a running sheet, or behind them; delivered in the order they were
// posted once no busy wait is in progress.
std::deque<PostedMessage> g_heldMessages;
bool g_releasePosted = false;
// Raised for every posted message, wake-up and worker call handled.
unsigned g_deliveries = 0;
// Socket notifiers paused by a busy wait, enabled again when it ends.
std::vector<QPointer<QSocketNotifier>> g_pausedNotifiers;
QObject* g_waitTimer = nullptr;  // the busy wait's own deadline timer

// A worker's synchronous call: the worker posts it among the messages (so
// that it keeps its place among what the same worker posted before), wakes
// the user-interface thread through an event descriptor as well, and waits
// until it has run. The descriptor is watched by a socket notifier, which
// every event loop and every nested wait of that thread serves, whatever
// Qt's posted events are doing (a wait nested in a posted event's handler
// does not see the events posted behind that one until something new is
// posted); the notifier delivers the dispatcher's posted events in order.
struct WorkerCall {
  const std::function<void()>* work;
  bool done = false;
};

struct CallEvent : QEvent {
  explicit CallEvent(WorkerCall* call) : QEvent(kCallEvent), call(call) {}
  WorkerCall* call;
};

class WorkerCalls {
 public:
  WorkerCalls() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  int Descriptor() const { return m_fd; }

  void Call(const std::function<void()>& work) {
    WorkerCall call{&work};
    QCoreApplication::postEvent(Dispatcher(), new CallEvent(&call));
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return call.done; });
  }

  void Run(WorkerCall& call) {
    ++g_deliveries;
    (*call.work)();
    {
      std::lock_guard lock(m_mutex);
      call.done = true;
    }
    m_done.notify_all();
  }

  // The notifier's handler: the dispatcher's posted events, in order.
  void Serve() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_fd, &count, sizeof count);
    QCoreApplication::sendPostedEvents(Dispatcher());
  }

 private:
  int m_fd;
  std::mutex m_mutex;
  std::condition_variable m_done;
};

WorkerCalls& Calls() {
  static WorkerCalls calls;
  return calls;
}

void DeliverMessage(const PostedMessage& message) {
  if (message.call) {
    Calls().Run(*message.call);
    return;
  }
  ++g_deliveries;
  if (auto alive = message.target.lock()) (*alive)->WindowProc(message.message, message.wParam, message.lParam);
}

// A busy wait holds posted messages while a sheet runs: the page whose step
// waits is not re-entered. After the sheet has ended (the exit step's
// pauses) nothing is held.
bool Holding() { return g_busyDepth > 0 && ActiveSheetWindow() != nullptr; }
// While the input queued during a step is dropped, nothing of the program's
// runs (not even a worker's call): that happens in the loop, after the step.
bool g_holdEverything = false;

// Delivers the held messages while no busy wait is in progress; a message's
// handler may itself wait, and what arrives meanwhile queues behind.
void ReleaseHeldMessages() {
  while (!Holding() && !g_holdEverything && !g_heldMessages.empty()) {
    const PostedMessage message = std::move(g_heldMessages.front());
    g_heldMessages.pop_front();
    DeliverMessage(message);
  }
}

class DispatcherObject : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == kMessageEvent || event->type() == kCallEvent) {
      PostedMessage message;
      if (event->type() == kCallEvent) {
        message.call = static_cast<CallEvent*>(event)->call;
      } else {
        message = std::move(static_cast<MessageEvent*>(event)->message);
      }
      // A call is served at once unless a held message is ahead of it; so is
      // a change of the sheet's buttons, which only changes what is shown
      // (the buttons a page disabled before its wait look disabled during it).
      const bool servedWhileBusy = message.call || message.message == PSM_SETWIZBUTTONS;
      const bool hold = !g_heldMessages.empty() || g_holdEverything || (!servedWhileBusy && Holding());
      if (hold) {
        g_heldMessages.push_back(std::move(message));
        ReleaseHeldMessages();
      } else {
        DeliverMessage(message);
      }
      return true;
    }
    if (event->type() == kReleaseEvent) {
      g_releasePosted = false;
      ReleaseHeldMessages();
      return true;
    }
    if (event->type() == kWakeEvent) {
      ++g_deliveries;
      return true;
    }
    return QObject::event(event);
  }
};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

// While a busy wait is in progress: user input (and a close from the window
// manager) is discarded; the program's own timers and socket notifiers wait
// (a QTimer fires again after its interval, a paused notifier is enabled
// again when the wait ends); painting, exposure, layout and the widgets'
// internal timers go on.
class BusyFilter : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (g_busyDepth == 0) return false;
    const QEvent::Type type = event->type();
    if (IsUserInput(type)) return true;
    if (type == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (type == QEvent::Timer && receiver != g_waitTimer && qobject_cast<QTimer*>(receiver)) return true;
    if (type == QEvent::SockAct) {
      auto* notifier = qobject_cast<QSocketNotifier*>(receiver);
      if (notifier && notifier != m_calls) {
        notifier->setEnabled(false);
        g_pausedNotifiers.emplace_back(notifier);
        return true;
      }
    }
    return false;
  }
  QSocketNotifier* m_calls = nullptr;
};

class BusyScope {
 public:
  BusyScope() { ++g_busyDepth; }
  ~BusyScope() {
    if (--g_busyDepth > 0) return;
    for (const QPointer<QSocketNotifier>& notifier : g_pausedNotifiers) {
      if (notifier) notifier->setEnabled(true);
    }
    g_pausedNotifiers.clear();
    if (!g_heldMessages.empty() && !g_releasePosted) {
      g_releasePosted = true;
      QCoreApplication::postEvent(Dispatcher(), new QEvent(kReleaseEvent));
    }
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// The user-interface thread's wait on the real clock (installed through
// SetUiThreadWait): waits `duration`, serving the workers' calls and the
// windows' painting, discarding user input. Off that thread it declines.
bool WaitOnUiThread(Duration duration) {
  if (!IsUiThread()) return false;
  BusyScope busy;
  const auto deadline = std::chrono::steady_clock::now() + duration;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject* const outerTimer = std::exchange(g_waitTimer, &timer);
  for (;;) {
    // What is queued now first, so that a text set before the wait is
    // painted before it; a wait nested in a posted event's handler would
    // not see the events posted behind that one.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) break;
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(remaining));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  g_waitTimer = outerTimer;
  return true;
}

BusyFilter* g_busyFilter = nullptr;

}  // namespace

QObject* Dispatcher() {
  // Created on first use, which is on the user-interface thread (start-up
  // or test set-up), and moved there in case a worker got here first.
  static DispatcherObject* dispatcher = [] {
    auto* object = new DispatcherObject();
    if (QCoreApplication* app = QCoreApplication::instance()) {
      object->moveToThread(app->thread());
      if (IsUiThread()) {
        auto* notifier = new QSocketNotifier(Calls().Descriptor(), QSocketNotifier::Read, object);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { Calls().Serve(); });
        g_busyFilter = new BusyFilter();
        g_busyFilter->m_calls = notifier;
        app->installEventFilter(g_busyFilter);
        SetUiThreadWait(WaitOnUiThread);
      }
    }
    return object;
  }();
  return dispatcher;
}

void CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  QCoreApplication::postEvent(Dispatcher(), new MessageEvent({m_alive, message, wParam, lParam}));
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
  Dispatcher();
  Calls().Call(work);
}

void PumpMessage() {
  Dispatcher();
  // Handles what is queued already (see WaitOnUiThread); waits only when
  // nothing of the program's was.
  const unsigned before = g_deliveries;
  QCoreApplication::sendPostedEvents();
  if (g_deliveries != before) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void PumpPendingMessages() {
  Dispatcher();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WakeUiThread() {
  if (QCoreApplication::instance()) QCoreApplication::postEvent(Dispatcher(), new QEvent(kWakeEvent));
}

void DiscardQueuedInput() {
  if (!IsUiThread()) return;
  BusyScope busy;
  const bool outer = std::exchange(g_holdEverything, true);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  g_holdEverything = outer;
}

bool IsBusyWaiting() { return g_busyDepth > 0; }

}  // namespace platform
