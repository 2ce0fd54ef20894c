// The simulator depends on nothing of the program, so it cannot use the
// program's serial port; and the program keeps the C library's termios
// interface to one file of its own. The far end of the cable therefore sets
// its line through the kernel's own interface (termios2), which also takes
// the speed as a number.
//
// Pseudo-terminals: the line settings of a pseudo-terminal pair live with its
// slave side, the program's side, and a settings call on the master side
// changes those very settings. So the simulator never sets anything through
// its master. It sets the slave's line once, right after it made the pair and
// before it tells anyone the path: it opens the slave itself, sets raw mode
// and closes it again. The kernel keeps a slave's settings while the master
// stays open, so every later opener finds a raw line; a program that sets its
// own line afterwards (and restores what it found on close) is not touched.
#include "sim/serial_device.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {
namespace {

// Raw 38400 8N1: no echo, no line editing, no translation of any byte, no
// flow control; a read returns what is there.
void MakeRaw(termios2& settings) {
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
}

bool SetRaw(int fd, std::string& error) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) {
    error = std::string("not a serial device: ") + std::strerror(errno);
    return false;
  }
  MakeRaw(settings);
  if (ioctl(fd, TCSETS2, &settings) != 0) {
    error = std::string("cannot set the line: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool SetTesterLine(int fd, std::string& error) {
  if (!SetRaw(fd, error)) return false;
  (void)ioctl(fd, TIOCEXCL);
  return true;
}

bool SetPseudoTerminalLine(const std::string& slavePath, std::string& error) {
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    error = slavePath + ": " + std::strerror(errno);
    return false;
  }
  const bool set = SetRaw(slave, error);
  close(slave);
  return set;
}

}  // namespace sim
