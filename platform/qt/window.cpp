// The user-interface thread's primitives on Qt's event loop: the wake-up,
// the system's events with and without user input, and a bounded sleep. The
// rules they serve are in ui_thread.cpp.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/qt/native.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace platform {
namespace {

// Workers (and anything else) wake the user-interface thread through an
// event descriptor. Its notifier runs ServeQueue() from whichever Qt event
// loop that thread is in, ours or not (a context menu's), and its
// readability ends our own sleeps; a write is safe from any thread.
int WakeDescriptor() {
  static const int descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return descriptor;
}

QSocketNotifier* g_wakeNotifier = nullptr;
QObject* g_waitTimer = nullptr;  // the bound of the sleep in progress
// Socket notifiers paused by a busy wait, enabled again when it ends.
std::vector<QPointer<QSocketNotifier>> g_pausedNotifiers;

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

// The user's ways of cancelling the running sheet: a click on its Cancel
// button, Escape in it, the window manager's close of it. The system's
// events reach the sheet's window (a QWindow) first, which hands them to its
// widgets; events sent to a widget itself are looked at as well.
bool IsCancelGesture(QObject* receiver, QEvent* event) {
  QWidget* sheetWindow = ActiveSheetWindow();
  if (!sheetWindow) return false;
  QWidget* widget = qobject_cast<QWidget*>(receiver);
  const bool toSheetWindow = receiver == sheetWindow->windowHandle() || widget == sheetWindow;
  if (!toSheetWindow && (!widget || widget->window() != sheetWindow)) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      const QPoint position = mouse->position().toPoint();
      QWidget* target = widget;
      QPoint local = position;
      if (toSheetWindow) {
        target = sheetWindow->childAt(position);
        if (target) local = target->mapFrom(sheetWindow, position);
      }
      return target && IsSheetCancelButton(target) && target->isEnabled() && target->rect().contains(local);
    }
    case QEvent::Close:
      return toSheetWindow;
    default:
      return false;
  }
}

// While a busy wait is in progress: user input (and a close from the window
// manager) is dropped, a Cancel among it remembered; the program's own timers
// and socket notifiers wait (a QTimer fires again after its interval, a
// paused notifier is enabled again when the wait ends); painting, exposure,
// layout and the widgets' internal timers go on.
class BusyFilter : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!IsBusyWaiting()) return false;
    const QEvent::Type type = event->type();
    if (IsUserInput(type) || type == QEvent::Close) {
      if (IsCancelGesture(receiver, event)) NoteCancelInput();
      event->ignore();
      return true;
    }
    if (type == QEvent::Timer && receiver != g_waitTimer && qobject_cast<QTimer*>(receiver)) return true;
    if (type == QEvent::SockAct) {
      auto* notifier = qobject_cast<QSocketNotifier*>(receiver);
      if (notifier && notifier != g_wakeNotifier) {
        notifier->setEnabled(false);
        g_pausedNotifiers.emplace_back(notifier);
        return true;
      }
    }
    return false;
  }
};

QAbstractEventDispatcher* UiDispatcher() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
}

}  // namespace

bool StartNativeUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return false;
  g_wakeNotifier = new QSocketNotifier(WakeDescriptor(), QSocketNotifier::Read, app);
  QObject::connect(g_wakeNotifier, &QSocketNotifier::activated, [] {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(WakeDescriptor(), &count, sizeof count);
    ServeQueue();
  });
  app->installEventFilter(new BusyFilter());
  return true;
}

void WakeNative() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(WakeDescriptor(), &one, sizeof one);
}

bool ProcessNativeEvents(bool) {
  // Qt's own posted events first (a repaint asked for before a wait is
  // painted before it), then what the system has; the busy filter above
  // takes out what a busy wait must not deliver.
  QCoreApplication::sendPostedEvents();
  QAbstractEventDispatcher* dispatcher = UiDispatcher();
  return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

void WaitForNativeEvents(Duration bound, bool) {
  QAbstractEventDispatcher* dispatcher = UiDispatcher();
  if (!dispatcher || bound <= Duration::zero()) return;
  // The timer ends the sleep when nothing else does; the wake descriptor's
  // notifier, or anything of the system's, ends it sooner.
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  timer.start(std::chrono::ceil<std::chrono::milliseconds>(bound));
  QObject* const outer = std::exchange(g_waitTimer, &timer);
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  g_waitTimer = outer;
}

void EndNativeBusyWait() {
  for (const QPointer<QSocketNotifier>& notifier : g_pausedNotifiers) {
    if (notifier) notifier->setEnabled(true);
  }
  g_pausedNotifiers.clear();
}

bool IsUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool HasUiThread() { return QCoreApplication::instance() != nullptr; }

}  // namespace platform
