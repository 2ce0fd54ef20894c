/*
 * Answers lookups by number with a linear scan of the module installed last, which one atomic
 * pointer holds. With no module or no match, a lookup gives an empty result instead of failing.
 * FindDialogTemplate() and FindResource() hand out views of the module's own data, so a module
 * must outlive whatever was looked up in it.
 */
#include "platform/resource.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<const ResourceModule*> g_module{nullptr};
}

// The swap is one atomic step, so the caller gets exactly the pointer it displaced, null on the
// first call.
const ResourceModule* InstallResources(const ResourceModule* module) { return g_module.exchange(module); }

std::string LoadString(int id) {
  if (const ResourceModule* module = g_module.load()) {
    for (const StringResource& entry : module->strings) {
      if (entry.id == id) return entry.text;
    }
  }
  return {};
}

const DialogTemplate* FindDialogTemplate(int id) {
  if (const ResourceModule* module = g_module.load()) {
    for (const DialogTemplate& dialog : module->dialogs) {
      if (dialog.id == id) return &dialog;
    }
  }
  return nullptr;
}

std::optional<std::span<const std::uint8_t>> FindResource(int id, std::string_view type) {
  if (const ResourceModule* module = g_module.load()) {
    for (const BinaryResource& resource : module->binaries) {
      if (resource.id == id && type == resource.type) return resource.bytes;
    }
  }
  return std::nullopt;
}

std::span<const std::uint8_t> LoadIconPng() {
  const ResourceModule* module = g_module.load();
  return module ? module->iconPng : std::span<const std::uint8_t>{};
}

}  // namespace platform
