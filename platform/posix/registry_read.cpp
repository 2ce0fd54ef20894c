/*
 * Hands out a registry root that holds nothing: lookups by name report not found, and enumerations
 * report their end whatever the index.
 */
#include "platform/registry_read.h"

#include "platform/system_errors.h"

namespace platform {
namespace {

// Linux: an empty registry, so the walk finds nothing to read.
class EmptyKey : public RegistryKey {
 public:
  DWORD OpenSubKey(const std::string&, REGSAM, std::unique_ptr<RegistryKey>&) override { return ERROR_FILE_NOT_FOUND; }
  // Even index 0 gets the end code, and the output string stays untouched, so check the result
  // before using it.
  DWORD EnumSubKey(DWORD, std::size_t, std::string&) override { return ERROR_NO_MORE_ITEMS; }
  DWORD QueryStringValue(const std::string&, std::size_t, std::string&) override { return ERROR_FILE_NOT_FOUND; }
  DWORD EnumStringValue(DWORD, std::size_t, std::size_t, std::string&, std::string&) override {
    return ERROR_NO_MORE_ITEMS;
  }
};

}  // namespace

std::unique_ptr<RegistryKey> NativeLocalMachineRoot() { return std::make_unique<EmptyKey>(); }

}  // namespace platform
