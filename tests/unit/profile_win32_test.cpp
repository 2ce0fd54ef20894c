// Profile strings and path helpers over the system's own profile functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

using platform::DeletePrivateProfileKey;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

namespace {

// Besides missing entries this covers small sizes, where the default is cut by the same rule as a
// stored value.
TEST(ProfileWin32Test, MissingFileSectionOrKeyGivesTheDefault) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "dflt", 260, file), "dflt");
  zqtest::WriteFile(file, "[Other]\r\nAnalyzerCOMPort=COM3\r\n");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "dflt", 260, file), "dflt");
  zqtest::WriteFile(file, "[Comms]\r\nOtherKey=COM3\r\n");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), "");
  // A size of 0 leaves no room even for the terminating zero, so the result is empty rather than
  // the default.
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "dflt", 0, file), "");
  // Three places hold two characters and the zero: "dflt" becomes "df".
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "dflt", 3, file), "df");
}

TEST(ProfileWin32Test, WriteCreatesReplacesAndKeepsOtherContent) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "COM3", file));
  EXPECT_EQ(zqtest::ReadFile(file), "[Comms]\r\nAnalyzerCOMPort=COM3\r\n");

  zqtest::WriteFile(file, "; kept\r\n[First]\r\na=1\r\n\r\n[comms]\r\nanalyzercomport=old\r\nb=2\r\n[Last]\r\nc=3\r\n");
  // The device form of a port name, which Windows needs for ports above COM9; its backslashes must
  // come back unchanged.
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "\\\\.\\COM12", file));
  EXPECT_EQ(GetPrivateProfileString("COMMS", "analyzerCOMport", "", 260, file), "\\\\.\\COM12");
  EXPECT_EQ(GetPrivateProfileString("Comms", "b", "", 260, file), "2");
  // Only parts of the text are compared: the start and the last section must survive and the old
  // value must be gone. How the system spells the replaced line is left open.
  const std::string text = zqtest::ReadFile(file);
  EXPECT_TRUE(text.starts_with("; kept\r\n[First]\r\na=1\r\n")) << text;
  EXPECT_EQ(text.find("old"), std::string::npos) << text;
  EXPECT_NE(text.find("[Last]\r\nc=3\r\n"), std::string::npos) << text;

  const std::string longValue(400, 'x');
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", longValue, file));
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), std::string(259, 'x'));
}

TEST(ProfileWin32Test, DeleteRemovesOnlyTheKeyAndMakesNoFile) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  // Deleting from a file that does not exist counts as success, and it must not create an empty
  // file on the way.
  EXPECT_TRUE(DeletePrivateProfileKey("Comms", "AnalyzerCOMPort", file));
  EXPECT_FALSE(std::filesystem::exists(file));
  zqtest::WriteFile(file, "[Comms]\r\nAnalyzerCOMPort=COM3\r\nb=2\r\n");
  EXPECT_TRUE(DeletePrivateProfileKey("Comms", "AnalyzerCOMPort", file));
  // The default "gone" tells a removed key from one left with an empty value.
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "gone", 260, file), "gone");
  EXPECT_EQ(GetPrivateProfileString("Comms", "b", "", 260, file), "2");
}

TEST(ProfileWin32Test, UnwritablePlaceFails) {
  zqtest::TempDir dir;
  zqtest::WriteFile(dir.File("not-a-folder"), "");
  EXPECT_FALSE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "x", dir.File("not-a-folder\\ZQ.ini")));
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, dir.File("not-a-folder\\ZQ.ini")), "");
  // An empty file name must be reported as a failure too.
  EXPECT_FALSE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "x", ""));
}

// The system's profile functions look for a name without a folder in the Windows directory, so the
// layer has to tie it to the current folder itself.
TEST(ProfileWin32Test, ARelativeNameIsTheFileInTheCurrentFolder) {
  zqtest::TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const bool written = WritePrivateProfileString("Comms", "AnalyzerCOMPort", "COM4", "ZQ-relative.ini");
  // The current folder belongs to the whole process. It is put back before the first assertion,
  // which could return early, and before the temporary folder goes away, since Windows will not
  // remove a folder in use as the current one.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(written);
  // Reading by full path proves where the file was written.
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, dir.File("ZQ-relative.ini")), "COM4");
}

TEST(ProfileWin32Test, PathHelpersTakeBothSeparators) {
  // Roots keep their trailing separator: "C:" alone would mean the current folder on that drive. A
  // share's root is treated likewise, and a bare name has no folder, so the result is empty.
  const struct {
    const char* path;
    const char* folder;
  } removals[] = {
      {"C:\\Program Files\\ZQ\\zq-upgrade.exe", "C:\\Program Files\\ZQ"},
      {"C:/Program Files/ZQ/zq-upgrade.exe", "C:/Program Files/ZQ"},
      {"C:\\zq-upgrade.exe", "C:\\"},
      {"\\zq-upgrade.exe", "\\"},
      {"\\\\server\\share\\zq-upgrade.exe", "\\\\server\\share\\"},
      {"zq-upgrade.exe", ""},
  };
  for (const auto& c : removals) EXPECT_EQ(platform::PathRemoveFileSpec(c.path), c.folder) << c.path;
  // Separators on either side of the joint become one backslash, while those earlier in the folder
  // stay: "C:/ZQ/" and "/ZQ.ini" give "C:/ZQ\ZQ.ini". An empty folder adds no separator.
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } joins[] = {
      {"C:\\ZQ", "ZQ.ini", "C:\\ZQ\\ZQ.ini"},
      {"C:\\ZQ\\", "\\ZQ.ini", "C:\\ZQ\\ZQ.ini"},
      {"C:/ZQ/", "/ZQ.ini", "C:/ZQ\\ZQ.ini"},
      {"C:\\", "ZQ.ini", "C:\\ZQ.ini"},
      {"", "ZQ.ini", "ZQ.ini"},
  };
  for (const auto& c : joins) EXPECT_EQ(platform::PathAppend(c.folder, c.name), c.joined) << c.folder;
}

}  // namespace
