// The device tree of serial_devices.h is Linux's /sys and /dev; Windows lists
// its ports through SetupAPI (device_set.cpp), which has no such root. Tests
// that point the Linux listing at a tree of their own run here unchanged.
#include "platform/serial_devices.h"

namespace platform {

void SetDeviceTreeRootForTest(const std::string&) {}

}  // namespace platform
