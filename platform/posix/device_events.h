// Backend-internal: where device arrivals and removals come from on Linux.
// Included only by the device backend (posix/serial_devices_udev.cpp) and by the
// Qt watch that turns them into window messages (qt/device_change.cpp).
//
// A udev monitor on subsystem tty when udevd runs (or a device tree mocked
// for tests by umockdev sends the events); without udevd (containers) the
// monitor would hear nothing, so the source watches /dev for terminal nodes
// that appear and go instead (the kernel creates them there).
//
// Thread safety: one thread (the user-interface thread).
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

namespace platform {

class DeviceEventSource {
 public:
  DeviceEventSource();
  ~DeviceEventSource();
  DeviceEventSource(const DeviceEventSource&) = delete;
  DeviceEventSource& operator=(const DeviceEventSource&) = delete;

  // A descriptor that becomes readable when events are pending; -1 when no
  // source could be set up.
  int Descriptor() const;
  // Reads what is pending without waiting: DBT_DEVICEARRIVAL or
  // DBT_DEVICEREMOVECOMPLETE for each serial device that came or went.
  std::vector<WPARAM> TakeEvents();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace platform
