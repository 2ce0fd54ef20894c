// The version of Windows the program runs on.
//
// GetVersionExA answers what the executable's manifest declares it supports:
// without one, every system since 8.1 calls itself 6.2. The kernel's own
// RtlGetVersion tells the truth whatever the manifest says, so it is asked
// first, through GetProcAddress because it is no part of the import
// libraries of user programs; GetVersionExA is the fallback where ntdll lacks
// it. Discovery only needs to tell version 5 and later from the rest, which
// both answer alike, but the number in the logs should be the real one.
#include "platform/os_version.h"
#include "platform/win32/system_headers.h"

namespace platform {
namespace {

// The kernel's version record (the wide variant of OSVERSIONINFO).
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

bool GetNativeVersion(OSVERSIONINFO& info, DWORD& error) {
  info = OSVERSIONINFO{};
  error = 0;
  if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
    const auto rtlGetVersion =
        reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW kernel{};
    kernel.dwOSVersionInfoSize = sizeof kernel;
    if (rtlGetVersion && rtlGetVersion(&kernel) == 0) {
      info.dwMajorVersion = kernel.dwMajorVersion;
      info.dwMinorVersion = kernel.dwMinorVersion;
      info.dwBuildNumber = kernel.dwBuildNumber;
      info.dwPlatformId = kernel.dwPlatformId;
      return true;
    }
  }
  OSVERSIONINFOA system{};
  system.dwOSVersionInfoSize = sizeof system;
  if (!GetVersionExA(&system)) {
    error = GetLastError();
    return false;
  }
  info.dwMajorVersion = system.dwMajorVersion;
  info.dwMinorVersion = system.dwMinorVersion;
  info.dwBuildNumber = system.dwBuildNumber;
  info.dwPlatformId = system.dwPlatformId;
  return true;
}

}  // namespace platform
