// Backend-internal: how the tester line's settings map onto the Windows
// communications API. Pure functions, so that the mapping can be checked
// without a port (win32/serial_port.cpp uses them).
//
// Thread safety: any thread.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/win32/system_headers.h"

namespace platform {

// The name CreateFile opens a port by: a "COMn" name (any letter case, any
// number) goes through the device namespace as "\\.\COMn", which is the only
// form that reaches ports above COM9; a path already in the device namespace
// ("\\.\..." or "\\?\...", as device interfaces give them) and anything else
// are used as they are.
std::string SerialDevicePath(const std::string& name);

// The port's name for messages: "COM5" for "\\.\COM5" or "COM5", else the
// path as given.
std::string SerialPortName(const std::string& path);

// The time-outs of one read and the writes:
// - a read with no wait (readWait 0) returns at once with what has arrived,
//   possibly nothing: ReadIntervalTimeout MAXDWORD, the totals 0;
// - a read that waits N ms returns as soon as any byte is there, or after
//   N ms with nothing: MAXDWORD, MAXDWORD, N (N rounded up to whole
//   milliseconds, at least 1, below MAXDWORD);
// - a write ends within writeConstant + writePerByte * size: the constant and
//   the multiplier in whole milliseconds, rounded up. Both zero would mean no
//   bound at all, so a zero bound becomes 1 ms.
COMMTIMEOUTS CommTimeoutsFor(Duration readWait, Duration writeConstant, Duration writePerByte);

// The tester line on top of the port's current state: 38400 baud, 8 data
// bits, no parity, 1 stop bit, binary; XON/XOFF on what the computer sends
// only (DC1/DC3); no hardware flow control; DTR held low, RTS high; no byte
// dropped or replaced (NUL bytes arrive), and a line error does not stop
// later reads and writes.
void SetTesterLineSettings(DCB& dcb);

// The errno-style code of OpenResult for a failed CreateFile: the port is
// opened exclusively, so "access denied" and "sharing violation" mean that
// another program has it (EBUSY, which the link reports with message 103
// alone); a name that leads nowhere is ENOENT; anything else EIO.
int OpenErrorCode(::DWORD systemError);

}  // namespace platform
