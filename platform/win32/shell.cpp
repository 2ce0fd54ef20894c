// The desktop's handler for a link on Windows: the shell's "open" verb, which
// gives a web address to the default browser and a mail address to the mail
// program. ShellOpen has checked the address (http, https, mailto only).
#include "platform/shell.h"
#include "platform/win32/system_headers.h"

// After the platform headers (see system_headers.h).
#include <shellapi.h>

namespace platform {

bool LaunchDesktopHandler(const std::string& address) {
  // Values above 32 mean success.
  const HINSTANCE result = ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace platform
