// A named port on Linux is there while its path exists: a USB adapter's
// node and its /dev/serial/by-id link go when it is unplugged, a
// pseudo-terminal's /dev/pts/N when its other side closes.
#include <sys/stat.h>

#include "station/ports.h"

namespace station {

bool PortPathExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

}  // namespace station
