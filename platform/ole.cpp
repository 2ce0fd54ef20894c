/*
 * Keeps type-library registrations as keys of one section in an ini file, each with its module
 * path as the value. Registering, querying and removing each work out the file path and key anew,
 * so they meet at the same record only while the environment and the id stay the same.
 */
#include "platform/ole.h"

#include <cstdlib>
#include <filesystem>

#include "platform/profile.h"

namespace platform {
namespace {
bool g_failOleInit = false;
constexpr const char* kSection = "TypeLib";
}  // namespace

bool AfxOleInit() { return !g_failOleInit; }
void SetOleInitFailureForTest(bool fail) { g_failOleInit = fail; }

std::string RegistryFilePath() {
  std::filesystem::path base;
  // A relative or empty value is passed over and HOME is tried next.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return (base / "zq-upgrade" / "registry.ini").string();
}

namespace {
// For version 1.0 the key is the library id followed by \1.0\0\linux.
std::string KeyOf(const TypeLibId& id) {
  return id.libraryId + "\\" + std::to_string(id.major) + "." + std::to_string(id.minor) + "\\0\\linux";
}
}  // namespace

bool RegisterTypeLib(const TypeLibId& id, const std::string& modulePath) {
  const std::filesystem::path file = RegistryFilePath();
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  return WritePrivateProfileString(kSection, KeyOf(id), modulePath, file.string());
}

bool UnRegisterTypeLib(const TypeLibId& id) {
  const std::string file = RegistryFilePath();
  // With no record there is nothing to delete, so a repeated call still succeeds.
  if (QueryTypeLibRegistration(id).empty()) return true;
  return DeletePrivateProfileKey(kSection, KeyOf(id), file);
}

std::string QueryTypeLibRegistration(const TypeLibId& id) {
  return GetPrivateProfileString(kSection, KeyOf(id), "", 4096, RegistryFilePath());
}

}  // namespace platform
