// The simulator depends on nothing of the program, so it cannot use the
// program's serial port; and the program keeps the C library's termios
// interface to one file of its own. The far end of the cable therefore sets
// its line through the kernel's own interface (termios2), which also takes
// the speed as a number.
#include "sim/serial_device.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace sim {

bool SetTesterLine(int fd, std::string& error) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) {
    error = std::string("not a serial device: ") + std::strerror(errno);
    return false;
  }
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER;
  settings.c_ispeed = 38400;
  settings.c_ospeed = 38400;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (ioctl(fd, TCSETS2, &settings) != 0) {
    error = std::string("cannot set the line: ") + std::strerror(errno);
    return false;
  }
  (void)ioctl(fd, TIOCEXCL);
  return true;
}

}  // namespace sim
