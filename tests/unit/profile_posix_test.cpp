/*
 * Exercises the ini-file reader and writer and the path helpers on a real POSIX file system. Tests
 * that touch files work in a temporary folder of their own, seed or write an ini file there, then
 * compare the value read back, the file's exact bytes or the folder's listing. Besides plain reads
 * and writes they cover symbolic links, file mode and owner, a write cut short by a size limit,
 * FIFOs and devices, and the cap on how much is read. EndsInTime turns a call that would block for
 * good into a test failure, and FolderEntries shows whether a write left another file behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

namespace {

// The key stands under [Other] in the second case, so a lookup that ignored sections would return
// /dev/x instead of the default.
TEST(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), "");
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

  // Seeded with bare line feeds and lower-case names, so the next write has to match section and
  // key without regard to case.
  zqtest::WriteFile(file, "; kept\n[First]\na=1\n\n[comms]\nanalyzercomport=old\nb=2\n[Last]\nc=3\n");
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS0", file));
  // The whole file comes back with CR LF line ends. The section header keeps the file's spelling,
  // [comms], while the replaced line takes the caller's spelling of the key.
  EXPECT_EQ(zqtest::ReadFile(file),
            "; kept\r\n[First]\r\na=1\r\n\r\n[comms]\r\nAnalyzerCOMPort=/dev/ttyS0\r\nb=2\r\n[Last]\r\nc=3\r\n");

  // A new key must land inside the existing [First] section. Appended at the end of the file it
  // would belong to [Last], and the read below would not find it.
  ASSERT_TRUE(WritePrivateProfileString("First", "new", "v", file));
  EXPECT_EQ(GetPrivateProfileString("first", "NEW", "", 260, file), "v");
  EXPECT_EQ(GetPrivateProfileString("Last", "c", "", 260, file), "3");
}

// The size counts a terminating zero as the system's own function does: of 400 stored characters a
// size of 260 returns 259.
TEST(ProfileTest, ReadsAtMostBufferSizeMinusOneCharacters) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  const std::string longValue(400, 'x');
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", longValue, file));
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), std::string(259, 'x'));
}

TEST(ProfileTest, UnwritablePlaceFailsWithoutThrowing) {
  // A "folder" that is a plain file cannot hold the settings, even for root.
  zqtest::TempDir dir;
  zqtest::WriteFile(dir.File("not-a-folder"), "");
  // An exception from either call would fail the test, so failure has to show as false from the
  // write and the default from the read.
  EXPECT_FALSE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "x", dir.File("not-a-folder/ZQ.ini")));
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, dir.File("not-a-folder/ZQ.ini")), "");
}

// Runs `call` on a thread of its own and fails the test when it has not
// ended within a few seconds (a read that waits for a FIFO's writer would
// never end; the thread is then left behind).
bool EndsInTime(std::function<void()> call) {
  std::packaged_task<void()> task(std::move(call));
  // The future has to be taken before the task is moved into the thread. Unlike one from
  // std::async, its destructor does not wait, so this function can return while the call still
  // hangs.
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Destroying a thread that is still joinable ends the whole program, so a stuck one is
    // detached first.
    runner.detach();
    return false;
  }
  runner.join();
  return true;
}

// Names in the folder itself, without descending into subfolders. Directory order is unspecified,
// hence the sort; it goes by byte value, so expected lists put "ZQ.ini" before "link2".
std::vector<std::string> FolderEntries(const zqtest::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProfileTest, ByteOrderMarkIsSkippedOnReadAndKeptOnWrite) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  // With the three mark bytes taken as text, the first line would not begin with '[' and the
  // section would not be found.
  zqtest::WriteFile(file, "\xEF\xBB\xBF[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB0\r\n");
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), "/dev/ttyUSB0");
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS0", file));
  EXPECT_EQ(zqtest::ReadFile(file), "\xEF\xBB\xBF[Comms]\r\nAnalyzerCOMPort=/dev/ttyS0\r\n");
}

TEST(ProfileTest, ValueEndsAtANulByte) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  static constexpr char kContent[] = "[Comms]\nAnalyzerCOMPort=/dev/ttyUSB0\0garbage \n[Next]\nk=v\n";
  // The length is passed explicitly because a string built from the pointer alone would stop at
  // the embedded zero; the subtracted one is the literal's own terminator.
  zqtest::WriteFile(file, std::string(kContent, sizeof kContent - 1));
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), "/dev/ttyUSB0");
  // The zero ends only that value: the lines after it are still parsed.
  EXPECT_EQ(GetPrivateProfileString("Next", "k", "", 260, file), "v");
}

TEST(ProfileTest, WriteGoesThroughSymbolicLinksAndKeepsModeAndOwner) {
  zqtest::TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string target = dir.File("real/settings.ini");
  const std::string file = dir.File("ZQ.ini");
  zqtest::WriteFile(target, "[Comms]\nAnalyzerCOMPort=old\n");
  // 0640 differs from both the 0600 of a mkstemp file and the usual 0644, so a replacement that
  // did not copy the mode would show.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // Only root can give a file to another user, so the owner is changed and checked only then.
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(target.c_str(), 4242, 4343), 0);
  // This link is relative and resolves against its own folder, not the current one; the second is
  // absolute. The write has to handle both kinds in one chain.
  std::filesystem::create_symlink("link2", file);  // ZQ.ini -> link2 -> real/settings.ini
  std::filesystem::create_symlink(target, dir.File("link2"));

  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS1", file));
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(zqtest::ReadFile(target), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyS1\r\n");
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
  }
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"ZQ.ini", "link2", "real"}));

  // A link whose target does not exist yet: the target is created.
  std::filesystem::remove(target);
  // Both links now dangle. Reading through the target's own path afterwards proves that the file
  // was made there and the links were not replaced.
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS2", file));
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, target), "/dev/ttyS2");
}

TEST(ProfileTest, WriteNeverFollowsALinkPlantedForItsTemporaryFile) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  const std::string victim = dir.File("victim");
  zqtest::WriteFile(victim, "precious");
  // Where a write beside the file with a predictable name would go.
  for (const char* planted : {"ZQ.ini.tmp", "ZQ.ini~", "ZQ.ini.new"}) {
    std::filesystem::create_symlink(victim, dir.File(planted));
  }
  // The first write creates the file and the second replaces it, so both paths run with the
  // planted links in place.
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS0", file));
  ASSERT_TRUE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS1", file));
  EXPECT_EQ(zqtest::ReadFile(victim), "precious");
  EXPECT_EQ(zqtest::ReadFile(file), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyS1\r\n");
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"ZQ.ini", "ZQ.ini.new", "ZQ.ini.tmp", "ZQ.ini~", "victim"}));
}

// A write that fails part way (here: files may grow to no more than 4 KB, as
// a full disk would have it) leaves the settings file as it was, and no new
// file beside it.
TEST(ProfileTest, AWriteThatFailsLeavesTheFileWhole) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  // The content is grown past 8192 bytes, twice the limit set below, so a full rewrite cannot
  // succeed. It is stored before the limit applies.
  std::string content = "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB0\r\n[Other]\r\n";
  while (content.size() < 8192) content += "key=" + std::string(60, 'x') + "\r\n";
  zqtest::WriteFile(file, content);

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // The default action of SIGXFSZ ends the process; when it is ignored, the write returns an error
  // instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
  rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS1", file);
  // The limit holds for the whole process, so it is lifted before any check can report a failure
  // or return early.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(zqtest::ReadFile(file), content);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"ZQ.ini"});
}

// Opening a FIFO to read normally waits for a writer, and /dev/zero never ends, so a plain read
// loop would hang on either. The device is tried both directly and through a link.
TEST(ProfileTest, FifoOrDeviceIsNoFileAndNeverWaitedOn) {
  zqtest::TempDir dir;
  const std::string fifo = dir.File("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = dir.File("zero.ini");
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const std::string& file : {fifo, zero, std::string("/dev/zero")}) {
    SCOPED_TRACE(file);
    std::string value;
    // Starts as true so that the check below passes only if the write really returned false.
    bool written = true;
    ASSERT_TRUE(EndsInTime([&] {
      value = GetPrivateProfileString("Comms", "AnalyzerCOMPort", "none", 260, file);
      written = WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS0", file);
    }));
    // EndsInTime has joined the thread by now, so both variables can be read without a race.
    EXPECT_EQ(value, "none");
    EXPECT_FALSE(written);
  }
  // A write that renamed a new file over the path would have replaced the FIFO.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(ProfileTest, ReadingStopsAtOneMebibyteAndALargerFileIsNotRewritten) {
  zqtest::TempDir dir;
  const std::string file = dir.File("ZQ.ini");
  // The wanted key sits at the start, the filler runs at least 100 bytes past 1048576, and [Late]
  // follows it, wholly beyond the cap.
  std::string content = "[Comms]\nAnalyzerCOMPort=/dev/ttyS0\n[Filler]\n";
  while (content.size() < (1u << 20) + 100) content += "k=" + std::string(60, 'x') + "\n";
  content += "[Late]\nkey=beyond\n";
  zqtest::WriteFile(file, content);
  EXPECT_EQ(GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file), "/dev/ttyS0");
  EXPECT_EQ(GetPrivateProfileString("Late", "key", "unread", 260, file), "unread");
  // Rebuilding the file from its first mebibyte would lose [Late], so the write must refuse and
  // leave every byte in place.
  EXPECT_FALSE(WritePrivateProfileString("Comms", "AnalyzerCOMPort", "/dev/ttyS1", file));
  EXPECT_EQ(zqtest::ReadFile(file), content);
}

// The root keeps its slash when the name is removed, and a join yields exactly one slash whether
// both sides, one side or neither brings it.
TEST(ProfileTest, PathHelpers) {
  EXPECT_EQ(platform::PathRemoveFileSpec("/opt/zq/zq-upgrade"), "/opt/zq");
  EXPECT_EQ(platform::PathRemoveFileSpec("/zq-upgrade"), "/");
  EXPECT_EQ(platform::PathAppend("/opt/zq", "ZQ.ini"), "/opt/zq/ZQ.ini");
  EXPECT_EQ(platform::PathAppend("/opt/zq/", "/ZQ.ini"), "/opt/zq/ZQ.ini");
  EXPECT_EQ(platform::PathAppend("/", "ZQ.ini"), "/ZQ.ini");
}

}  // namespace
