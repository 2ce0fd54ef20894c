#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "history/system.h"
#include "platform/user_folders.h"

namespace history {
namespace {

std::string FirstLineOf(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The process's start in clock ticks since the boot (field 22 of
// /proc/PID/stat, behind the command name in parentheses), empty when it
// cannot be read.
std::string StartTicks(std::int64_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos) return {};
  std::istringstream fields(stat.substr(name + 1));
  std::string field;
  // Fields 3 (state) to 22 (start time).
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return {};
  }
  return field;
}

// The path with every link resolved, one link at a time; empty when a
// link cannot be read. (Not realpath(): the preloaded file-system layer of
// the emulated-adapter tests writes past the buffer it is given.)
std::string ResolvedPath(const std::string& path) {
  std::vector<std::string> pending;  // components still to walk, the next last
  const auto push = [&pending](const std::filesystem::path& more) {
    std::vector<std::string> parts;
    for (const auto& part : more.relative_path()) parts.push_back(part.string());
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push(path);
  std::filesystem::path resolved = "/";
  for (int links = 0; !pending.empty();) {
    const std::string part = pending.back();
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    const std::filesystem::path candidate = resolved / part;
    std::error_code error;
    if (!std::filesystem::is_symlink(candidate, error)) {
      resolved = candidate;
      continue;
    }
    const std::filesystem::path target = std::filesystem::read_symlink(candidate, error);
    if (error || ++links > 40) return {};
    if (target.is_absolute()) resolved = "/";
    push(target);
  }
  return resolved.string();
}

std::string BootId() { return FirstLineOf("/proc/sys/kernel/random/boot_id"); }

}  // namespace

std::string DefaultDatabasePath() {
  const std::string data = platform::UserDataFolder();
  return data.empty() ? std::string() : data + "/zq-upgrade/history.db";
}

UsbAdapter UsbAdapterOf(const std::string& portPath) {
  const std::string device = ResolvedPath(portPath);
  if (device.empty()) return {};
  // The tty's device in sysfs, then up to the USB device that has the ids.
  std::string folder = ResolvedPath("/sys/class/tty/" + device.substr(device.rfind('/') + 1) + "/device");
  for (int level = 0; level < 8 && folder.rfind("/sys/devices/", 0) == 0; ++level) {
    const std::string vendor = FirstLineOf(folder + "/idVendor");
    const std::string product = FirstLineOf(folder + "/idProduct");
    if (!vendor.empty() && !product.empty()) return {vendor + ":" + product, FirstLineOf(folder + "/serial")};
    folder = folder.substr(0, folder.rfind('/'));
  }
  return {};
}

std::string ComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string UserName() {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  const char* user = std::getenv("USER");
  return user ? user : "";
}

ProcessIdentity ThisProcess() {
  const std::int64_t pid = getpid();
  return {pid, BootId() + "/" + StartTicks(pid)};
}

bool IsProcessRunning(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  if (kill(static_cast<pid_t>(process.pid), 0) != 0 && errno == ESRCH) return false;
  // A later process may have the same number (after a restart of the
  // computer too): the start tells them apart.
  const std::string start = BootId() + "/" + StartTicks(process.pid);
  return start == process.start;
}

bool LocalCalendar(std::int64_t seconds, std::tm& calendar) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  return localtime_r(&time, &calendar) != nullptr;
}

std::optional<std::int64_t> SecondsOfLocalCalendar(std::tm calendar) {
  calendar.tm_isdst = -1;
  const std::time_t time = std::mktime(&calendar);
  if (time == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(time);
}

void KeepFileSizeLimitFromEndingTheProcess() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace history
