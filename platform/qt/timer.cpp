// The repeating timer on Qt's event loop. A busy wait holds back QTimer
// events (qt/window.cpp), which is the dropped tick the interface promises.
#include <QTimer>

#include "platform/timer.h"

namespace platform {

struct RepeatingTimer::Impl {
  QTimer timer;
};

RepeatingTimer::RepeatingTimer(Milliseconds interval, std::function<void()> tick) : m_impl(std::make_unique<Impl>()) {
  QObject::connect(&m_impl->timer, &QTimer::timeout, std::move(tick));
  m_impl->timer.start(interval);
}

RepeatingTimer::~RepeatingTimer() = default;

void RepeatingTimer::Stop() { m_impl->timer.stop(); }

}  // namespace platform
