#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {

std::string UserConfigFolder() {
  // A relative value is to be ignored, as the convention says: it would
  // depend on the folder the program was started in.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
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
  if (home.empty()) return {};
  return (std::filesystem::path(home) / ".config").string();
}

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
