// The tester's side of a real serial cable: raw 38400 8N1.
#pragma once

#include <string>

namespace sim {

// Sets `fd` (an open serial device) to raw 38400 8N1 without flow control of
// its own: the simulated tester sends XON and XOFF itself as bytes. False,
// with the reason in `error`, when the device refuses.
bool SetTesterLine(int fd, std::string& error);

}  // namespace sim
