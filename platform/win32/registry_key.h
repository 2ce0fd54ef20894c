// Backend-internal: a registry key of the system behind the layer's
// RegistryKey (win32/registry.cpp), for the local machine's root and for
// tests that build a tree of their own under the current user's root.
//
// Thread safety: a key is used by one thread.
#pragma once

#include <memory>

#include "platform/registry_read.h"
#include "platform/win32/system_headers.h"

namespace platform {

// The key `root` (one of the predefined roots, which is never closed), or
// `root`\`subKey` opened for reading: ERROR_SUCCESS or the system's code.
DWORD OpenSystemRegistryKey(HKEY root, const std::string& subKey, std::unique_ptr<RegistryKey>& key);

}  // namespace platform
