/*
 * Checks a clicked address against a short list of schemes, then passes it to the launcher in
 * force. The check comes first, so a launcher installed by ScopedShellLauncher receives accepted
 * addresses only. Guards share one launcher slot and must end in reverse order.
 */
#include "platform/shell.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kOpenableSchemes[] = {"http://", "https://", "mailto:"};

ShellLauncher& CurrentLauncher() {
  static ShellLauncher launcher = LaunchDesktopHandler;
  return launcher;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The size test must come first: std::equal reads prefix.size() characters of text.
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for negative char values, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool IsOpenableLink(std::string_view address) {
  const bool hasControl = std::any_of(address.begin(), address.end(),
                                      [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; });
  if (hasControl) return false;
  return std::any_of(std::begin(kOpenableSchemes), std::end(kOpenableSchemes), [address](std::string_view scheme) {
    return address.size() > scheme.size() && StartsWithIgnoringCase(address, scheme);
  });
}

bool ShellOpen(const std::string& address) {
  if (!IsOpenableLink(address)) return false;
  return CurrentLauncher()(address);
}

ScopedShellLauncher::ScopedShellLauncher(ShellLauncher launcher)
    : m_previous(std::exchange(CurrentLauncher(), std::move(launcher))) {}

ScopedShellLauncher::~ScopedShellLauncher() { CurrentLauncher() = std::move(m_previous); }

}  // namespace platform
