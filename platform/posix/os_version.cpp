#include "platform/os_version.h"

namespace platform {

// Linux: the version of the first system with the device-interface search,
// so that discovery takes that strategy and lists the udev/sysfs device set.
bool GetNativeVersion(OSVERSIONINFO& info, DWORD& error) {
  info = OSVERSIONINFO{};
  info.dwMajorVersion = 5;
  info.dwMinorVersion = 0;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  error = 0;
  return true;
}

}  // namespace platform
