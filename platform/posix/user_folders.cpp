#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

// $HOME, or the user database's home folder; empty when neither names one.
std::string HomeFolder() {
  std::string home;
  if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && *fromEnvironment == '/') {
    home = fromEnvironment;
  } else {
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
      home = found->pw_dir;
    }
  }
  return home;
}

// A base folder of the convention: the variable when it holds an absolute
// path (a relative value is to be ignored, as the convention says: it would
// depend on the folder the program was started in), else `fallback` under
// the home folder.
std::string BaseFolder(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return (std::filesystem::path(home) / fallback).string();
}

}  // namespace

std::string UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::string UserDataFolder() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

bool IsFolderWritable(const std::string& folder) {
  struct stat status {};
  if (folder.empty() || stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  // access() also answers EROFS for a read-only mount, which root's
  // permission bits would not show.
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsInstalledProgramsFolder(const std::string&) { return false; }

bool CreateUserFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(folder)) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat status {};
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace platform
