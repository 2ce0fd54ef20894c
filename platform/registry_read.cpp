/*
 * Opens local-machine registry keys through a replaceable root factory, which a ScopedRegistry
 * swaps for its lifetime and then puts back.
 */
#include "platform/registry_read.h"

#include <utility>

#include "platform/system_errors.h"

namespace platform {
namespace {

RegistryRoot& CurrentRoot() {
  static RegistryRoot root = NativeLocalMachineRoot;
  return root;
}

}  // namespace

DWORD RegOpenLocalMachineKey(const std::string& subKey, REGSAM access, std::unique_ptr<RegistryKey>& key) {
  std::unique_ptr<RegistryKey> root = CurrentRoot()();
  if (!root) return ERROR_FILE_NOT_FOUND;
  return root->OpenSubKey(subKey, access, key);
}

// The exchange installs the new factory and keeps the old one for the destructor, so nested scopes
// must end in reverse order.
ScopedRegistry::ScopedRegistry(RegistryRoot root) : m_previous(std::exchange(CurrentRoot(), std::move(root))) {}

ScopedRegistry::~ScopedRegistry() { CurrentRoot() = std::move(m_previous); }

}  // namespace platform
