// Who else uses a serial device, and the lock file that tells them the wizard
// has it.
//
// A flock() keeps a second copy of the wizard off the port, but other
// programs neither take nor look at it: a `cat` or a terminal program that
// reads the port steals the tester's replies, and a modem manager probing a
// new device writes into the tester's console. So before it opens a port the
// wizard
// - takes the port's lock file of the UUCP convention that terminal programs
//   share (/run/lock/LCK..NAME holding the holder's process id as ten ASCII
//   characters and a line feed); a lock file whose process is gone is stale
//   and removed; where the lock folder is not writable it goes on without
//   one and says so;
// - looks through /proc/*/fd for another process that has the device open
//   (resolving links such as /dev/serial/by-id/...), and refuses the port
//   when it finds one.
// When the open itself fails, PortAccess also gathers what the user can do
// about it: the group that owns the device (permission denied) and the USB
// ids of the device (a modem manager that takes it can be told to keep off).
//
// Processes of other users are visible only to root (their /proc/PID/fd is
// closed to others); the lock file and the flock still work for them.
//
// Thread safety: the functions may be called from any thread; one
// PortLockFile is used by one thread at a time.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A process that has a device open, or holds its lock file.
struct PortHolder {
  int pid = 0;
  std::string program;  // its command name (/proc/PID/comm), empty when unknown
  friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// What an open of a port found out, for the message that explains a failure
// (and, on success, for a note).
struct PortAccess {
  std::vector<PortHolder> holders;  // other processes that hold the device or its lock file
  // Filled by DescribeDevice when the open fails:
  std::string device;      // the device the path leads to ("/dev/ttyACM0")
  std::string kernelName;  // its kernel name ("ttyACM0")
  std::string group;       // the device's group, when that group may read and write it
  std::string user;        // the user this program runs as
  std::string usbId;       // "0403:6001": vendor and product of the USB device behind it
  // Filled when the port's lock file could not be made (the open goes on):
  std::string lockFolderNotWritable;  // the lock folder
  std::string lockFolderError;        // and why
};

// The UUCP lock folder; tests point it elsewhere.
const std::string& PortLockFolder();
void SetPortLockFolderForTest(const std::string& folder);  // empty: back to /run/lock

// The port's lock file, held while the object lives (and removed by it, when
// it made the file).
class PortLockFile {
 public:
  PortLockFile() = default;
  ~PortLockFile() { Release(); }
  PortLockFile(PortLockFile&& other) noexcept;
  PortLockFile& operator=(PortLockFile&& other) noexcept;
  PortLockFile(const PortLockFile&) = delete;
  PortLockFile& operator=(const PortLockFile&) = delete;

  // Takes the lock file of `devicePath` (a link is followed to the device).
  // False when a live process other than this one holds it: that process is
  // added to access.holders. A lock folder that takes no file is noted in
  // `access` and counts as taken; a path that is no terminal device needs no
  // lock file.
  bool Take(const std::string& devicePath, PortAccess& access);
  void Release();

  const std::string& Path() const { return m_path; }  // empty unless this object made the file

 private:
  std::string m_path;
};

// The lock file's name for a device: "LCK.." and the base name of the
// device the path leads to ("/dev/serial/by-id/usb-..." -> "LCK..ttyUSB0").
std::string PortLockFileName(const std::string& devicePath);

// Other processes that have the terminal device at `devicePath` open (this
// process is left out). Empty for a path that is no terminal device.
std::vector<PortHolder> FindPortHolders(const std::string& devicePath);

// The command name of a process, or empty.
std::string ProgramOfProcess(int pid);

// Fills what PortAccess says about the device itself, for a port that could
// not be opened.
void DescribeDevice(const std::string& devicePath, PortAccess& access);

}  // namespace platform
