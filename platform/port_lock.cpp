// What a port's lock file is on every system: a handle that can be moved.
#include "platform/port_lock.h"

#include <utility>

namespace platform {

PortLockFile::PortLockFile(PortLockFile&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

PortLockFile& PortLockFile::operator=(PortLockFile&& other) noexcept {
  if (this != &other) {
    Release();
    m_path = std::exchange(other.m_path, {});
  }
  return *this;
}

}  // namespace platform
