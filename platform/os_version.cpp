#include "platform/os_version.h"

#include <utility>

namespace platform {
namespace {

// Linux: the version of the first system with the device-interface search,
// so that discovery takes that strategy and lists the udev/sysfs device set.
bool LinuxVersion(OSVERSIONINFO& info, DWORD& error) {
  info = OSVERSIONINFO{};
  info.dwMajorVersion = 5;
  info.dwMinorVersion = 0;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  error = 0;
  return true;
}

OsVersionQuery& CurrentQuery() {
  static OsVersionQuery query = LinuxVersion;
  return query;
}

}  // namespace

bool GetVersionEx(OSVERSIONINFO& info, DWORD& error) { return CurrentQuery()(info, error); }

ScopedOsVersionQuery::ScopedOsVersionQuery(OsVersionQuery query)
    : m_previous(std::exchange(CurrentQuery(), std::move(query))) {}

ScopedOsVersionQuery::~ScopedOsVersionQuery() { CurrentQuery() = std::move(m_previous); }

}  // namespace platform
