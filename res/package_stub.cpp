// Until the firmware package is generated and linked in, the module has none.
#include "res/module.h"

namespace res {
std::span<const BinaryResource> PackageResources() { return {}; }
}  // namespace res
