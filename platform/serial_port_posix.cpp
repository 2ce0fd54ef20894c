// Placeholder until the termios backend lands: every open fails.
#include <cerrno>

#include "platform/serial_port.h"

namespace platform {
OpenResult OpenPosixSerialPort(const std::string& path) {
  return OpenResult{nullptr, ENOSYS, "serial ports are not supported yet: " + path};
}
}  // namespace platform
