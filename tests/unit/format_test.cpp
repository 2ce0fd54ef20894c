#include <gtest/gtest.h>

#include "platform/text.h"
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

// Latin-1 text as UTF-8: ASCII as it is, every other byte the same
// character in two bytes (ü, ä, µ, the first and last of the upper half);
// NUL and control bytes pass through (the writers drop or show them first).
TEST(FormatTest, Latin1TextBecomesUtf8) {
  using platform::Latin1ToUtf8;
  EXPECT_EQ(Latin1ToUtf8("Pr\xFC"
                         "fger\xE4t 5 \xB5"
                         "A"),
            "Pr\xC3\xBC"
            "fger\xC3\xA4t 5 \xC2\xB5"
            "A");
  EXPECT_EQ(Latin1ToUtf8("\x80\xFF"), "\xC2\x80\xC3\xBF");
  EXPECT_EQ(Latin1ToUtf8(std::string("a\0\x07"
                                     "b",
                                     4)),
            std::string("a\0\x07"
                        "b",
                        4));
  EXPECT_EQ(Latin1ToUtf8(""), "");
}

}  // namespace
