// The tester's side of the line: a real serial cable, or the pseudo-terminal
// that the simulator makes. Raw 38400 8N1 on both.
#pragma once

#include <string>

namespace sim {

// Sets `fd` (an open serial device) to raw 38400 8N1 without flow control of
// its own: the simulated tester sends XON and XOFF itself as bytes. False,
// with the reason in `error`, when the device refuses.
bool SetTesterLine(int fd, std::string& error);

// Gives a new pseudo-terminal's slave side (`slavePath`) the same raw line,
// before any program has opened it. A program that opens the port and sets
// its own line (as the wizard does) changes nothing by this; one that opens
// it with a plain open() and sets nothing gets a raw line instead of a
// terminal's cooked one, which would echo everything the tester sends back
// to the tester. False, with the reason in `error`, when the slave cannot be
// opened or set.
bool SetPseudoTerminalLine(const std::string& slavePath, std::string& error);

}  // namespace sim
