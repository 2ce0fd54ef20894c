// OLE initialisation and the type library's registration record on Windows.
//
// The record is written where the system looks for a registered type library
// of the user's own: under HKEY_CURRENT_USER\Software\Classes\TypeLib, which
// the system merges into the classes root. Only the key of this program's
// version and platform is written and removed; a key above it is removed
// only when nothing else is left in it.
#include <string>

#include "platform/ole.h"
#include "platform/win32/system_headers.h"

// After the platform headers: <ole2.h> declares the system's RegisterTypeLib,
// which has nothing to do with the layer's.
#include <ole2.h>

namespace platform {
namespace {

bool g_failOleInit = false;

constexpr const char* kTypeLibRoot = "Software\\Classes\\TypeLib";
// The platform key of a type library names the word size of the module.
#ifdef _WIN64
constexpr const char* kPlatformKey = "win64";
#else
constexpr const char* kPlatformKey = "win32";
#endif
// The locale of the record: neutral.
constexpr const char* kLocaleKey = "0";

std::string LibraryKey(const TypeLibId& id) { return std::string(kTypeLibRoot) + "\\" + id.libraryId; }
std::string VersionKey(const TypeLibId& id) {
  return LibraryKey(id) + "\\" + std::to_string(id.major) + "." + std::to_string(id.minor);
}
std::string RecordKey(const TypeLibId& id) { return VersionKey(id) + "\\" + kLocaleKey + "\\" + kPlatformKey; }

// Removes `subKey` of the current user's root when it has neither subkeys nor
// values left.
void DeleteIfEmpty(const std::string& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  ::DWORD subKeys = 0;
  ::DWORD values = 0;
  const LONG result = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                       nullptr, nullptr, nullptr);
  (void)RegCloseKey(key);
  if (result == ERROR_SUCCESS && subKeys == 0 && values == 0) (void)RegDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str());
}

}  // namespace

bool AfxOleInit() {
  if (g_failOleInit) return false;
  // S_FALSE: this thread was initialised already, which is as good.
  return SUCCEEDED(OleInitialize(nullptr));
}

void SetOleInitFailureForTest(bool fail) { g_failOleInit = fail; }

bool RegisterTypeLib(const TypeLibId& id, const std::string& modulePath) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, RecordKey(id).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(modulePath.c_str()),
                                     static_cast<::DWORD>(modulePath.size() + 1));
  (void)RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool UnRegisterTypeLib(const TypeLibId& id) {
  const LONG result = RegDeleteKeyA(HKEY_CURRENT_USER, RecordKey(id).c_str());
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return false;
  DeleteIfEmpty(VersionKey(id) + "\\" + kLocaleKey);
  DeleteIfEmpty(VersionKey(id));
  DeleteIfEmpty(LibraryKey(id));
  return true;
}

std::string QueryTypeLibRegistration(const TypeLibId& id) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, RecordKey(id).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  ::DWORD type = 0;
  ::DWORD size = 0;
  std::string path;
  if (RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::string data(size + 1, '\0');
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
      path = data.substr(0, data.find('\0'));
    }
  }
  (void)RegCloseKey(key);
  return path;
}

}  // namespace platform
