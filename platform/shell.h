// Opening a link the user clicked, with the desktop's handler for it.
//
// The shell's "open" of an address: a web address goes to the browser, a mail
// address to the mail program. Only http, https and mailto addresses are
// opened: the address comes from text on the screen, and anything else (a
// file path, another scheme, an option-like text) could start something the
// user did not mean to. On Linux the handler is `xdg-open`, started without a
// shell with the address as its one argument, and not waited for.
//
// Thread safety: user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// An http://, https:// or mailto: address (scheme in any letter case) with
// something after the scheme, and no control characters.
bool IsOpenableLink(std::string_view address);

// Opens the address when IsOpenableLink; false when refused or when the
// handler could not be started.
bool ShellOpen(const std::string& address);

using ShellLauncher = std::function<bool(const std::string& address)>;

// Replaces what starts the handler (after the address check) until the guard
// goes out of scope; tests record the addresses instead of opening them.
class ScopedShellLauncher {
 public:
  explicit ScopedShellLauncher(ShellLauncher launcher);
  ~ScopedShellLauncher();
  ScopedShellLauncher(const ScopedShellLauncher&) = delete;
  ScopedShellLauncher& operator=(const ScopedShellLauncher&) = delete;

 private:
  ShellLauncher m_previous;
};

// The desktop's handler: xdg-open (qt/shell.cpp).
bool LaunchDesktopHandler(const std::string& address);

}  // namespace platform
