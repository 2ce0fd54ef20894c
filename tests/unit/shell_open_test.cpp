// Which clicked addresses the shell open lets through to the desktop handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell.h"

namespace {

// The launcher installed here takes the handler's place while it is in scope and records what it
// is given, so a refused address must both return false and leave the record empty.
TEST(ShellOpen, OnlyWebAndMailAddressesReachTheHandler) {
  const struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"http://example.com/", true},
      {"https://example.com/a?b=c", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:support@example.com", true},
      {"http://", false},  // nothing after the scheme
      {"www.example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"--help", false},
      {"/usr/bin/xterm", false},
      {" http://example.com", false},
      {"http://example.com/\n--x", false},
      {"", false},
  };
  std::vector<std::string> opened;
  platform::ScopedShellLauncher launcher([&opened](const std::string& address) {
    opened.push_back(address);
    return true;
  });
  for (const auto& c : cases) {
    // One vector serves all cases; an entry left from the case before would spoil the count below.
    opened.clear();
    EXPECT_EQ(platform::ShellOpen(c.address), c.opened) << c.address;
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.address;
    // The count check above does not stop the test, so emptiness is tested again before the first
    // entry is read.
    if (c.opened && !opened.empty()) {
      EXPECT_EQ(opened[0], c.address);
    }
  }
}

}  // namespace
