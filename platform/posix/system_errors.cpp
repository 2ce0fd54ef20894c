// The system's words for an errno value.
#include <cstring>

#include "platform/system_errors.h"

namespace platform {

std::string SystemErrorText(DWORD error) {
  if (error == 0) return {};
  return std::strerror(static_cast<int>(error));
}

}  // namespace platform
