// What the history asks of the system: the computer's and the user's names,
// this process's identity and whether a recorded process still runs, local
// time, and the file-size signal. Backends: posix/system.cpp (Linux) and
// win32/system.cpp (Windows).
//
// Thread safety: any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace history {

// The history of this user: $XDG_DATA_HOME/zq-upgrade/history.db (by
// default ~/.local/share/...) on Linux, %APPDATA%\ZQ Upgrade\history.db on
// Windows; empty when there is no such folder.
std::string DefaultDatabasePath();

// The USB device behind a serial port: "0403:6001" (vendor and product)
// and its serial number; empty for a port that is not on USB (or, on
// Windows, where the history does not look yet).
struct UsbAdapter {
  std::string id;
  std::string serial;
};
UsbAdapter UsbAdapterOf(const std::string& portPath);

std::string ComputerName();  // UTF-8; empty when the system names none
std::string UserName();      // UTF-8; empty when the system names none

// A process as the history tells it apart from a later one with the same
// number: its id and when it started (with the system's boot on Linux).
struct ProcessIdentity {
  std::int64_t pid = 0;
  std::string start;
};
ProcessIdentity ThisProcess();
// True while the process runs on this computer. A process that cannot be
// looked at (another user's on Windows) counts as running.
bool IsProcessRunning(const ProcessIdentity& process);

// The local calendar time of `seconds` since 1970 (UTC), and back.
bool LocalCalendar(std::int64_t seconds, std::tm& calendar);
std::optional<std::int64_t> SecondsOfLocalCalendar(std::tm calendar);

// A write past the process's file-size limit fails with an error instead of
// ending the process (SIGXFSZ): the history must never end an upgrade.
void KeepFileSizeLimitFromEndingTheProcess();

}  // namespace history
