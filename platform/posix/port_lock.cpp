#include "platform/port_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace platform {
namespace {

constexpr const char* kDefaultLockFolder = "/run/lock";
// A lock file holds the process id as ten ASCII characters, right-aligned,
// and a line feed: eleven bytes. Older programs wrote it as a 4-byte binary
// number; both are read.
constexpr int kPidWidth = 10;
constexpr std::size_t kBinaryPidSize = 4;
constexpr std::size_t kMaxLockFileBytes = 64;
// A stale lock file is removed and taking it tried again; another program
// may do the same at the same moment, so a few rounds are allowed.
constexpr int kMaxLockAttempts = 5;
// Folders walked up from a tty's sysfs device to the USB device above it.
constexpr int kMaxSysfsLevels = 8;

std::string& LockFolderOverride() {
  static std::string folder;
  return folder;
}

std::string Realpath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadSmallFile(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(limit, '\0');
  ssize_t count;
  do {
    count = read(fd, text.data(), limit);
  } while (count < 0 && errno == EINTR);
  close(fd);
  text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return text;
}

std::string FirstLine(std::string text) {
  const auto end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

bool ProcessIsAlive(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// True for a path that leads to a terminal device, by the device numbers
// that the kernel's tty drivers own (/proc/tty/drivers: name, node, major,
// minor or minor range, type). Known without opening the device, which on a
// real UART would already raise DTR. Where the list cannot be read, a
// character device counts as a terminal.
bool IsTerminalDevice(const std::string& devicePath) {
  struct stat device {};
  if (stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  const std::string drivers = ReadSmallFile("/proc/tty/drivers", 65536);
  if (drivers.empty()) return true;
  const unsigned deviceMajor = major(device.st_rdev);
  const unsigned deviceMinor = minor(device.st_rdev);
  std::size_t position = 0;
  while (position < drivers.size()) {
    const std::size_t end = std::min(drivers.find('\n', position), drivers.size());
    char name[128], node[256], minors[64];
    unsigned driverMajor = 0;
    const std::string line = drivers.substr(position, end - position);
    position = end + 1;
    if (std::sscanf(line.c_str(), "%127s %255s %u %63s", name, node, &driverMajor, minors) != 4) continue;
    if (driverMajor != deviceMajor) continue;
    unsigned first = 0, last = 0;
    const int parts = std::sscanf(minors, "%u-%u", &first, &last);
    if (parts == 1) last = first;
    if (parts >= 1 && deviceMinor >= first && deviceMinor <= last) return true;
  }
  return false;
}

// The process id a lock file names: 0 for one that names none (empty or
// garbage: stale), nullopt when there is no such file.
std::optional<int> LockOwner(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return 0;
  }
  char content[kMaxLockFileBytes] = {};
  ssize_t count;
  do {
    count = read(fd, content, sizeof content - 1);
  } while (count < 0 && errno == EINTR);
  close(fd);
  if (count <= 0) return 0;
  const auto size = static_cast<std::size_t>(count);
  const bool ascii =
      std::all_of(content, content + size, [](char c) { return c == ' ' || c == '\n' || (c >= '0' && c <= '9'); });
  if (!ascii && size == kBinaryPidSize) {
    std::int32_t binary = 0;
    std::memcpy(&binary, content, kBinaryPidSize);
    return binary > 0 ? binary : 0;
  }
  long long value = 0;
  std::size_t i = 0;
  while (i < size && content[i] == ' ') ++i;
  for (; i < size && content[i] >= '0' && content[i] <= '9' && value <= INT_MAX; ++i)
    value = value * 10 + (content[i] - '0');
  return value > 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

enum class Created { Yes, Exists, Failed };

// Makes the lock file whole or not at all: the content goes into a file of
// its own, which is then linked under the lock's name (link() fails when the
// name exists). A reader never sees a lock file without its process id.
Created CreateLockFile(const std::string& folder, const std::string& path, int& error) {
  std::random_device entropy;
  char name[64];
  std::snprintf(name, sizeof name, "/LTMP.%d.%08x", static_cast<int>(getpid()), entropy());
  const std::string temporary = folder + name;
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return Created::Failed;
  }
  char content[32];
  const int length = std::snprintf(content, sizeof content, "%*d\n", kPidWidth, static_cast<int>(getpid()));
  const bool written = fchmod(fd, 0644) == 0 && write(fd, content, static_cast<std::size_t>(length)) == length;
  error = errno;
  const bool closed = close(fd) == 0;
  Created result = Created::Failed;
  if (written && closed) {
    if (link(temporary.c_str(), path.c_str()) == 0) {
      result = Created::Yes;
    } else if (errno == EEXIST) {
      result = Created::Exists;
    } else {
      error = errno;
    }
  }
  (void)unlink(temporary.c_str());
  return result;
}

void NoteNoLockFile(const std::string& folder, int error, PortAccess& access) {
  access.lockFolderNotWritable = folder;
  access.lockFolderError = std::strerror(error);
}

}  // namespace

const std::string& PortLockFolder() {
  static const std::string kDefault = kDefaultLockFolder;
  return LockFolderOverride().empty() ? kDefault : LockFolderOverride();
}

void SetPortLockFolderForTest(const std::string& folder) { LockFolderOverride() = folder; }

std::string PortLockFileName(const std::string& devicePath) { return "LCK.." + BaseName(Realpath(devicePath)); }

bool PortLockFile::Take(const std::string& devicePath, PortAccess& access) {
  Release();
  if (!IsTerminalDevice(devicePath)) return true;  // no port: its open will say so
  const std::string& folder = PortLockFolder();
  const std::string path = folder + "/" + PortLockFileName(devicePath);
  const int self = static_cast<int>(getpid());
  for (int attempt = 0; attempt < kMaxLockAttempts; ++attempt) {
    if (const std::optional<int> owner = LockOwner(path)) {
      // Another port object of this process has it: the flock decides.
      if (*owner == self) return true;
      if (*owner > 0 && ProcessIsAlive(*owner)) {
        access.holders.push_back({*owner, ProgramOfProcess(*owner)});
        return false;
      }
      // Stale: its process is gone.
      if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        NoteNoLockFile(folder, errno, access);
        return true;
      }
      continue;
    }
    int error = 0;
    switch (CreateLockFile(folder, path, error)) {
      case Created::Yes:
        m_path = path;
        return true;
      case Created::Exists:
        continue;  // someone was quicker: look at theirs
      case Created::Failed:
        NoteNoLockFile(folder, error, access);
        return true;
    }
  }
  NoteNoLockFile(folder, EAGAIN, access);
  return true;
}

void PortLockFile::Release() {
  if (m_path.empty()) return;
  // Only a lock file that still names this process is removed.
  if (LockOwner(m_path) == static_cast<int>(getpid())) (void)unlink(m_path.c_str());
  m_path.clear();
}

std::string ProgramOfProcess(int pid) { return FirstLine(ReadSmallFile("/proc/" + std::to_string(pid) + "/comm", 64)); }

std::vector<PortHolder> FindPortHolders(const std::string& devicePath) {
  std::vector<PortHolder> holders;
  struct stat device {};
  if (!IsTerminalDevice(devicePath) || stat(devicePath.c_str(), &device) != 0) return holders;
  DIR* processes = opendir("/proc");
  if (!processes) return holders;
  const int self = static_cast<int>(getpid());
  while (const dirent* process = readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(process->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
    DIR* descriptors = opendir(fdFolder.c_str());
    if (!descriptors) continue;  // gone, or another user's (only root sees those)
    bool holds = false;
    while (const dirent* descriptor = readdir(descriptors)) {
      if (descriptor->d_name[0] == '.') continue;
      // stat() follows the descriptor's link to what it has open.
      struct stat target {};
      if (fstatat(dirfd(descriptors), descriptor->d_name, &target, 0) == 0 && S_ISCHR(target.st_mode) &&
          target.st_rdev == device.st_rdev) {
        holds = true;
        break;
      }
    }
    closedir(descriptors);
    if (holds) holders.push_back({static_cast<int>(pid), ProgramOfProcess(static_cast<int>(pid))});
  }
  closedir(processes);
  return holders;
}

void DescribeDevice(const std::string& devicePath, PortAccess& access) {
  access.device = Realpath(devicePath);
  access.kernelName = BaseName(access.device);

  struct stat device {};
  if (stat(devicePath.c_str(), &device) == 0 && (device.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrgid_r(device.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      access.group = found->gr_name;
    }
  }
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) access.user = found->pw_name;

  // The USB device above the tty, where its vendor and product ids are.
  std::string folder = Realpath("/sys/class/tty/" + access.kernelName + "/device");
  for (int level = 0; level < kMaxSysfsLevels && folder.starts_with("/sys/devices/"); ++level) {
    const std::string vendor = FirstLine(ReadSmallFile(folder + "/idVendor", 16));
    const std::string product = FirstLine(ReadSmallFile(folder + "/idProduct", 16));
    if (!vendor.empty() && !product.empty()) {
      access.usbId = vendor + ":" + product;
      break;
    }
    folder = folder.substr(0, folder.find_last_of('/'));
  }
}

}  // namespace platform
