// The device-change watch on Qt's event loop: the event source's descriptor
// is watched by a socket notifier, so the events arrive among the other
// user-interface events.
#include <QSocketNotifier>

#include "platform/device_change.h"
#include "platform/posix/device_events.h"

namespace platform {
namespace {

class QtDeviceChangeWatch : public DeviceChangeWatch {
 public:
  QtDeviceChangeWatch(CWnd& window, std::unique_ptr<DeviceEventSource> source)
      : m_source(std::move(source)), m_notifier(m_source->Descriptor(), QSocketNotifier::Read) {
    QObject::connect(&m_notifier, &QSocketNotifier::activated, [this, &window] {
      for (const WPARAM event : m_source->TakeEvents()) window.SendMessage(WM_DEVICECHANGE, event, 0);
    });
  }

 private:
  std::unique_ptr<DeviceEventSource> m_source;
  QSocketNotifier m_notifier;
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> WatchDeviceChanges(CWnd& window) {
  auto source = std::make_unique<DeviceEventSource>();
  if (source->Descriptor() < 0) return nullptr;
  return std::make_unique<QtDeviceChangeWatch>(window, std::move(source));
}

}  // namespace platform
