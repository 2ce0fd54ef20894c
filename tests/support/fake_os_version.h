// A fake operating-system version, to run each discovery strategy.
#pragma once

#include "platform/os_version.h"

namespace zqtest {

// The major versions discovery tells apart.
inline constexpr platform::DWORD kInterfaceSystem = 5;  // the device-interface search
inline constexpr platform::DWORD kOldSystem = 4;        // NT 4, or the 95/98/ME family

class FakeOsVersion {
 public:
  FakeOsVersion(platform::DWORD majorVersion, platform::DWORD platform) : major(majorVersion), platformId(platform) {}

  // What the query reports; a non-zero failure makes it fail with that code.
  platform::DWORD major;
  platform::DWORD platformId;
  platform::DWORD failure = 0;

 private:
  platform::ScopedOsVersionQuery m_scope{[this](platform::OSVERSIONINFO& info, platform::DWORD& error) {
    if (failure) {
      error = failure;
      return false;
    }
    info = platform::OSVERSIONINFO{};
    info.dwMajorVersion = major;
    info.dwPlatformId = platformId;
    return true;
  }};
};

}  // namespace zqtest
