// The running executable's path, from the system's module table.
#include <string>

#include "platform/win32/native.h"

namespace platform {
namespace {
std::string g_moduleOverride;
}

std::string GetModuleFileName() {
  if (!g_moduleOverride.empty()) return g_moduleOverride;
  // A path longer than the buffer comes back cut short: grow until it fits.
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};  // the longest path the system has
    path.resize(path.size() * 2);
  }
}

void SetModuleFileNameForTest(const std::string& path) { g_moduleOverride = path; }

}  // namespace platform
