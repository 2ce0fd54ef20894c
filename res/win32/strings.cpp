// The string table, Windows build: the executable's own string table
// resource, which the build writes from res/strings.cpp (tools/
// zq-resource-script), read once on the first lookup.
#include "res/module.h"

namespace res {

std::span<const StringResource> StringTable() { return platform::ExecutableStringTable(); }

}  // namespace res
