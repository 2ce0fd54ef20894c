// The version of the operating system, as the classic version query gives it.
//
// Port discovery picks its strategy from it: the device-interface search on
// systems of version 5 and later, fixed port names on older NT systems, a
// registry walk on the others. On Linux the query reports a system on which
// the device-interface search runs, since that is the strategy the udev/sysfs
// device set stands behind. Tests install a fake version to run the others.
//
// Thread safety: the query may run on any thread; installing a fake is for
// test set-up only.
#pragma once

#include <functional>

#include "platform/types.h"

namespace platform {

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;  // the 95/98/ME family
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
};

// Fills `info`; on failure returns false with the system error code in
// `error`. Goes through the query in force.
bool GetVersionEx(OSVERSIONINFO& info, DWORD& error);

// The system's own answer, the query in force unless a test installed
// another (posix/os_version.cpp, win32/os_version.cpp).
bool GetNativeVersion(OSVERSIONINFO& info, DWORD& error);

using OsVersionQuery = std::function<bool(OSVERSIONINFO& info, DWORD& error)>;

// Replaces the version query until the guard goes out of scope.
class ScopedOsVersionQuery {
 public:
  explicit ScopedOsVersionQuery(OsVersionQuery query);
  ~ScopedOsVersionQuery();
  ScopedOsVersionQuery(const ScopedOsVersionQuery&) = delete;
  ScopedOsVersionQuery& operator=(const ScopedOsVersionQuery&) = delete;

 private:
  OsVersionQuery m_previous;
};

}  // namespace platform
