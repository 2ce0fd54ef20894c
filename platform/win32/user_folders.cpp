// The user's own folders on Windows: the roaming application-data folder
// (%APPDATA%) holds the settings of a program installed where the user may
// not write (Program Files). A folder created there inherits that folder's
// access, which is the user's own.
#include <string>

#include "platform/user_folders.h"
#include "platform/win32/system_headers.h"

// After the platform headers (see system_headers.h).
#include <shlobj.h>

namespace platform {
namespace {

// The file that tells whether a folder takes new files: named after this
// process, created for the test only, and gone when its handle closes.
std::string ProbeFileName() { return "zq-upgrade-" + std::to_string(GetCurrentProcessId()) + ".tmp"; }

bool IsFolder(const std::string& path) {
  const ::DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string UserConfigFolder() {
  char folder[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  return folder;
}

std::string UserDataFolder() { return UserConfigFolder(); }

bool IsFolderWritable(const std::string& folder) {
  if (folder.empty() || !IsFolder(folder)) return false;
  // The folder's read-only attribute means nothing for files in it, and its
  // access list is the system's to evaluate: a file that can be created
  // answers for both, and for read-only media.
  std::string probe = folder;
  if (!IsSeparator(probe.back())) probe += '\\';
  probe += ProbeFileName();
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  (void)CloseHandle(file);
  return true;
}

bool IsInstalledProgramsFolder(const std::string& folder) {
  char full[MAX_PATH];
  const ::DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  if (folder.empty() || length == 0 || length >= sizeof full) return false;
  const std::string path(full, length);
  for (const int programs : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
    char programsFolder[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, programs, nullptr, SHGFP_TYPE_CURRENT, programsFolder))) continue;
    const std::string prefix = programsFolder;
    // The folder itself or one below it; "C:\Program Files Extra" is neither.
    if (prefix.empty() || path.size() < prefix.size() || _strnicmp(path.c_str(), prefix.c_str(), prefix.size()) != 0) {
      continue;
    }
    if (path.size() == prefix.size() || IsSeparator(path[prefix.size()]) || IsSeparator(prefix.back())) return true;
  }
  return false;
}

bool CreateUserFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // The shell's call creates the missing folders above too, also below a
  // network share's root; it takes only a full path.
  char full[MAX_PATH];
  const ::DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  const int result = SHCreateDirectoryExA(nullptr, full, nullptr);
  if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS && result != ERROR_FILE_EXISTS) return false;
  return IsFolder(full);
}

}  // namespace platform
