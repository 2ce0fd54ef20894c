// Device arrival and removal, told to a window as WM_DEVICECHANGE.
//
// The system tells its top-level windows when a device comes or goes; the
// wizard sheet receives it and hands it to its pages, and the port page
// rebuilds its list. Here a watch does the telling: while it lives, every
// serial device that appears or disappears reaches the window as
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE in
// wParam (lParam 0), sent on the user-interface thread. On Linux the events
// come from a udev monitor on subsystem tty, or from /dev where no udevd runs.
//
// Thread safety: user-interface thread only.
#pragma once

#include <memory>

#include "platform/window.h"

namespace platform {

class DeviceChangeWatch {
 public:
  virtual ~DeviceChangeWatch() = default;
};

// Starts telling `window` (which must outlive the watch); null when the
// system offers no way to hear of devices, in which case nothing is told.
std::unique_ptr<DeviceChangeWatch> WatchDeviceChanges(CWnd& window);

}  // namespace platform
