#include <gtest/gtest.h>

#include "platform/ui.h"

namespace {

TEST(FormatTest, FillsTheStringTableConversions) {
  using platform::Format;
  EXPECT_EQ(Format("Version: %i.%i.%i", {2, 21, 369}), "Version: 2.21.369");
  EXPECT_EQ(Format("open '%s'", {"COM1"}), "open 'COM1'");
  EXPECT_EQ(Format("(err=%lx)", {0x7aUL}), "(err=7a)");
  EXPECT_EQ(Format("100%% %s", {"x"}), "100% x");
  EXPECT_EQ(Format("missing %s and %i", {"a"}), "missing a and ");
  // A text holding a conversion is not formatted again.
  EXPECT_EQ(Format("%s|%i", {"%i", -5}), "%i|-5");
}

}  // namespace
