/*
 * Answers the history's questions to the system through Win32 and the C runtime. Windows reuses
 * process ids, so a process is identified by its id together with its creation time. One helper
 * makes that time's text both when this process is recorded and when a recorded one is checked, so
 * the two compare as plain strings.
 */
#include <string>

#include "history/system.h"
#include "platform/text.h"
#include "platform/user_folders.h"

// After the program's headers, whose names its macros would change.
#include <windows.h>

namespace history {
namespace {

std::string CreationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return {};
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return std::to_string(ticks);
}

}  // namespace

std::string DefaultDatabasePath() {
  const std::string data = platform::UserDataFolder();
  if (data.empty()) return {};
  return data + (data.back() == '\\' ? "" : "\\") + "ZQ Upgrade\\history.db";
}

UsbAdapter UsbAdapterOf(const std::string&) { return {}; }

// The system's "A" texts are in the code page the program takes as Latin-1.
std::string ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return {};
  return platform::Latin1ToUtf8(std::string(name, size));
}

std::string UserName() {
  char name[257] = {};
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size) || size == 0) return {};
  // GetUserNameA counts the terminating zero in `size`, unlike GetComputerNameA, so the name is
  // taken up to its zero instead of by length.
  return platform::Latin1ToUtf8(name);
}

ProcessIdentity ThisProcess() {
  return {static_cast<std::int64_t>(GetCurrentProcessId()), CreationTime(GetCurrentProcess())};
}

bool IsProcessRunning(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process.pid));
  // Access denied means that a process with this id exists but cannot be compared; any other error
  // counts as gone.
  if (!handle) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // Opening succeeds for an ended process while someone still holds a handle to it, so the exit
  // code is checked too.
  const bool alive = GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
  const bool same = CreationTime(handle) == process.start;
  CloseHandle(handle);
  return alive && same;
}

bool LocalCalendar(std::int64_t seconds, std::tm& calendar) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  return localtime_s(&calendar, &time) == 0;
}

std::optional<std::int64_t> SecondsOfLocalCalendar(std::tm calendar) {
  // -1 lets mktime work out whether daylight saving time applies on that date.
  calendar.tm_isdst = -1;
  const std::time_t time = std::mktime(&calendar);
  if (time == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(time);
}

// Windows has no file-size signal: a write past a quota fails.
void KeepFileSizeLimitFromEndingTheProcess() {}

}  // namespace history
