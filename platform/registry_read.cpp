#include "platform/registry_read.h"

#include <utility>

#include "platform/system_errors.h"

namespace platform {
namespace {

// Linux: an empty registry, so the walk finds nothing to read.
class EmptyKey : public RegistryKey {
 public:
  DWORD OpenSubKey(const std::string&, REGSAM, std::unique_ptr<RegistryKey>&) override { return ERROR_FILE_NOT_FOUND; }
  DWORD EnumSubKey(DWORD, std::size_t, std::string&) override { return ERROR_NO_MORE_ITEMS; }
  DWORD QueryStringValue(const std::string&, std::size_t, std::string&) override { return ERROR_FILE_NOT_FOUND; }
};

RegistryRoot& CurrentRoot() {
  static RegistryRoot root = [] { return std::unique_ptr<RegistryKey>(std::make_unique<EmptyKey>()); };
  return root;
}

}  // namespace

DWORD RegOpenLocalMachineKey(const std::string& subKey, REGSAM access, std::unique_ptr<RegistryKey>& key) {
  std::unique_ptr<RegistryKey> root = CurrentRoot()();
  if (!root) return ERROR_FILE_NOT_FOUND;
  return root->OpenSubKey(subKey, access, key);
}

ScopedRegistry::ScopedRegistry(RegistryRoot root) : m_previous(std::exchange(CurrentRoot(), std::move(root))) {}

ScopedRegistry::~ScopedRegistry() { CurrentRoot() = std::move(m_previous); }

}  // namespace platform
