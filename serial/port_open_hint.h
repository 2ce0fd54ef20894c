// What the user reads under message 103 when a port does not open: who has
// the port ("The port is in use by minicom (PID 4242)."), or that the user
// lacks the device's group and how to join it, or how to keep a modem
// manager off the device. Message 103 itself stays as it is; these lines
// follow it in the same message box, so the GUI and the console show them
// alike.
//
// Thread safety: pure functions of their arguments and the string table;
// any thread.
#pragma once

#include <string>

#include "platform/port_lock.h"

namespace serial {

// The lines for a failed open (`error` is the open's errno-style code), or
// empty when nothing is known beyond what message 103 says (a port that is
// busy with no holder in sight, a missing device, ...).
std::string PortOpenHint(int error, const platform::PortAccess& access);

// The udev rule line that keeps a modem manager off the device: by its USB
// vendor and product where known, else by its kernel name.
std::string ModemManagerIgnoreRule(const platform::PortAccess& access);

// The note for a port that opened without its lock file, or empty.
std::string PortLockNote(const std::string& strPortPath, const platform::PortAccess& access);

}  // namespace serial
