// The serial port of the in-process simulated tester: the link's port
// interface on top of the computer's end of a sim::MemoryLine.
//
// It behaves as the system's port does where the link can tell: a read
// returns what has arrived, or waits up to the read time-out for a first
// byte; a write ends by its bound (writeConstant + writePerByte * size)
// while the tester holds XOFF; the queued output is the line's transmit
// queue; a close gives pending output the time it needs on the line and a
// margin, then drops the rest; a hung-up line fails every later call; a
// second open is refused as "in use" (EBUSY). Waits are in real time; on
// the user-interface thread they run in slices of kUiThreadWaitSlice with
// that thread served between them, as every device wait there does.
//
// Thread safety: as platform::SerialPort (one thread at a time).
#pragma once

#include <memory>

#include "platform/serial_port.h"
#include "sim/memory_line.h"

namespace console {

// Opens the computer's end of `line`; the line must outlive the port.
platform::OpenResult OpenMemoryPort(sim::MemoryLine& line, const std::string& path);

}  // namespace console
