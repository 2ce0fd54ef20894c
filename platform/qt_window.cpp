// Window messages on Qt's event loop.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include "platform/qt_native.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace platform {
namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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
    if (event->type() == kMessageEvent) {
      auto* message = static_cast<MessageEvent*>(event);
      if (auto alive = message->target.lock()) (*alive)->WindowProc(message->message, message->wParam, message->lParam);
      return true;
    }
    if (event->type() == kWakeEvent) return true;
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
  QMetaObject::invokeMethod(Dispatcher(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void PumpMessage() {
  Dispatcher();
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

}  // namespace platform
