/*
 * Covers the basic contract of the ini-file functions and path helpers: defaults for what is
 * missing, writes that keep the other content, the length limit on reads and failure without
 * exceptions. File tests use a temporary folder of their own, so they do not depend on each
 * other's order. Results are checked by reading back and, where line ends and spelling matter, by
 * comparing the file's bytes.
 */
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

namespace {

TEST(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), "");
  // The right key under the wrong section must not match.
  zqtest::WriteFile(file, "[Other]\nAnalyzerCOMPort=/dev/x\n");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "dflt", 260, file), "dflt");
  zqtest::WriteFile(file, "[Comms]\nOtherKey=/dev/x\n");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), "");
}

TEST(ProfileTest, WriteCreatesReplacesAndKeepsOtherContent) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyUSB0", file));
  EXPECT_EQ(zqtest::ReadFile(file), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB0\r\n");

  // Line feeds and lower-case names go in; the write must still find the key, keep the [comms]
  // header and turn the line ends into CR LF.
  zqtest::WriteFile(file, "; kept\n[First]\na=1\n\n[comms]\nanalyzercomport=old\nb=2\n[Last]\nc=3\n");
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS0", file));
  EXPECT_EQ(zqtest::ReadFile(file),
            "; kept\r\n[First]\r\na=1\r\n\r\n[comms]\r\nAnalyzerCOMPort=/dev/ttyS0\r\nb=2\r\n[Last]\r\nc=3\r\n");

  ASSERT_TRUE(WritePrivateProfileString("First", "new", "v", file));
  // Both names differ in case from what was written, so this read also shows that lookup ignores
  // case.
  EXPECT_EQ(GetPrivateProfileString("first", "NEW", "", 260, file), "v");
  EXPECT_EQ(GetPrivateProfileString("Last", "c", "", 260, file), "3");
}

TEST(ProfileTest, ReadsAtMostBufferSizeMinusOneCharacters) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  const std::string longValue(400, 'x');
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", longValue, file));
  // One of the 260 places is for the terminating zero, leaving 259 of the 400 characters.
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), std::string(259, 'x'));
}

TEST(ProfileTest, UnwritablePlaceFailsWithoutThrowing) {
  // A "folder" that is a plain file cannot hold the settings, even for root.
  zqtest::TempDir dir;
  zqtest::WriteFile(dir.File("not-a-folder"), "");
  EXPECT_FALSE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "x", dir.File("not-a-folder/ZQ.ini")));
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, dir.File("not-a-folder/ZQ.ini")), "");
}

TEST(ProfileTest, PathHelpers) {
  // Removing the name also removes the slash before it, except at the root, where the slash is the
  // folder.
  EXPECT_EQ(platform::PathRemoveFileSpec("/opt/zq/zq-upgrade"), "/opt/zq");
  EXPECT_EQ(platform::PathRemoveFileSpec("/zq-upgrade"), "/");
  EXPECT_EQ(platform::PathAppend("/opt/zq", "ZQ.ini"), "/opt/zq/ZQ.ini");
  EXPECT_EQ(platform::PathAppend("/opt/zq/", "/ZQ.ini"), "/opt/zq/ZQ.ini");
  EXPECT_EQ(platform::PathAppend("/", "ZQ.ini"), "/ZQ.ini");
}

}  // namespace
