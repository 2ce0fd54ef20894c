// Profile strings on Windows: the system's own profile functions, so that the
// settings file behaves as every other program's INI file does there.
//
// The system looks for a file named without a folder in the Windows folder;
// the layer's callers mean the file they name, so a relative name is made
// absolute against the current folder first. Paths take both separators,
// "\" and "/", and are joined with "\".
#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/win32/system_headers.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The file the system should open for `fileName`; empty when there is none.
std::string FullPath(const std::string& fileName) {
  if (fileName.empty()) return {};
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const ::DWORD length =
        GetFullPathNameA(fileName.c_str(), static_cast<::DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

// Where the root of a path ends: after "C:\", "\", "\\server\share\" (or
// their "/" forms); 0 for a relative path.
std::size_t RootLength(std::string_view path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // A network path: the server and share names belong to the root.
    std::size_t end = 2;
    for (int part = 0; part < 2 && end < path.size(); ++part) {
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      if (end < path.size()) ++end;
    }
    return end;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    std::size_t bufferSize, const std::string& fileName) {
  if (bufferSize == 0) return {};
  const std::string file = FullPath(fileName);
  std::vector<char> buffer(bufferSize);
  const ::DWORD length =
      file.empty()
          ? 0
          : GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                     static_cast<::DWORD>(std::min<std::size_t>(bufferSize, MAXDWORD)), file.c_str());
  if (file.empty()) return defaultValue.substr(0, bufferSize - 1);
  return std::string(buffer.data(), length);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName) {
  const std::string file = FullPath(fileName);
  return !file.empty() && WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& fileName) {
  const std::string file = FullPath(fileName);
  if (file.empty()) return false;
  // No file: nothing to remove, and no empty file is left behind.
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file.c_str()) != 0;
}

std::string PathRemoveFileSpec(const std::string& path) {
  const std::size_t root = RootLength(path);
  std::size_t end = path.size();
  while (end > root && !IsSeparator(path[end - 1])) --end;
  // The separator before the last component goes, unless it is the root's.
  while (end > root && IsSeparator(path[end - 1])) --end;
  return path.substr(0, std::max(end, root));
}

std::string PathAppend(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const std::size_t root = RootLength(folder);
  std::string joined = folder;
  while (joined.size() > root && IsSeparator(joined.back())) joined.pop_back();
  std::string_view rest = name;
  while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  if (!IsSeparator(joined.back())) joined += '\\';
  return joined.append(rest);
}

}  // namespace platform
