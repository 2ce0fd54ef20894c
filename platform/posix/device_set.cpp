#include <optional>
#include <utility>
#include <vector>

#include "platform/device_set.h"
#include "platform/serial_devices.h"

namespace platform {

// Linux: one tty device set stands behind both port classes; discovery
// merges the two by display name, so every port is listed once.
std::unique_ptr<DeviceInterfaceSet> NativeDeviceSet(const GUID& interfaceClass, DWORD, DWORD& error) {
  if (interfaceClass != GUID_DEVINTERFACE_COMPORT && interfaceClass != GUID_DEVCLASS_PORTS) {
    return std::make_unique<DeviceRecordSet>(std::vector<DeviceRecord>{});
  }
  std::optional<std::vector<DeviceRecord>> devices = ListSerialDevices(error);
  if (!devices) return nullptr;
  return std::make_unique<DeviceRecordSet>(std::move(*devices));
}

}  // namespace platform
