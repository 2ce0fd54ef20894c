#include "platform/ole.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/profile.h"

namespace platform {
namespace {
bool g_failOleInit = false;
constexpr const char* kSection = "TypeLib";
}  // namespace

bool AfxOleInit() { return !g_failOleInit; }
void SetOleInitFailureForTest(bool fail) { g_failOleInit = fail; }

// The user's home folder: $HOME, else the one the user database gives. Never
// a shared folder: a record (and the file written beside it) in the shared
// temporary folder could be made to follow a link that another user planted.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string RegistryFilePath() {
  std::filesystem::path base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    base = data;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return {};
  }
  return (base / "zq-upgrade" / "registry.ini").string();
}

namespace {
std::string KeyOf(const TypeLibId& id) {
  return id.libraryId + "\\" + std::to_string(id.major) + "." + std::to_string(id.minor) + "\\0\\linux";
}
}  // namespace

bool RegisterTypeLib(const TypeLibId& id, const std::string& modulePath) {
  const std::filesystem::path file = RegistryFilePath();
  if (file.empty()) return false;  // no home folder: nothing is recorded
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  return WritePrivateProfileString(kSection, KeyOf(id), modulePath, file.string());
}

bool UnRegisterTypeLib(const TypeLibId& id) {
  const std::string file = RegistryFilePath();
  if (file.empty() || QueryTypeLibRegistration(id).empty()) return true;
  return DeletePrivateProfileKey(kSection, KeyOf(id), file);
}

std::string QueryTypeLibRegistration(const TypeLibId& id) {
  if (RegistryFilePath().empty()) return {};
  return GetPrivateProfileString(kSection, KeyOf(id), "", 4096, RegistryFilePath());
}

}  // namespace platform
