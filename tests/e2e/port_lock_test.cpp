// The port is the wizard's alone: the UUCP lock file, other processes that
// have the device open, and the hint under message 103 that names the holder
// or the group to join. Real pseudo-terminals, real child processes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/port_lock.h"
#include "platform/resource.h"
#include "platform/serial_port.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/port_open_hint.h"
#include "serial/tester_link.h"
#include "tests/e2e/console_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A program started with its standard input on a file (the port), killed
// and reaped when the object goes. posix_spawn returns once the program runs
// with its files open; its process takes the program's name a moment later,
// which the constructor waits for.
class Holder {
 public:
  Holder(const std::string& program, const std::string& input, std::vector<std::string> arguments = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    const std::string name = std::filesystem::path(program).filename().string();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (m_pid > 0 && platform::ProgramOfProcess(m_pid) != name && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
  ~Holder() { Stop(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  int Pid() const { return m_pid; }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

// A process id that no process has: one that has just ended.
int GonePid() {
  pid_t pid = 0;
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return 0;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return pid;
}

std::string LockContent(int pid) {
  char content[16];
  std::snprintf(content, sizeof content, "%10d\n", pid);
  return content;
}

class PortLockTest : public testing::Test {
 protected:
  PortLockTest() { platform::SetPortLockFolderForTest(m_locks.path().string()); }
  ~PortLockTest() override { platform::SetPortLockFolderForTest(""); }

  void SetUp() override { ASSERT_FALSE(m_tester.SlavePath().empty()); }

  std::string LockFile() const {
    return m_locks.File("LCK.." + std::filesystem::path(m_tester.SlavePath()).filename().string());
  }
  bool Open() { return m_link.OpenPort(m_tester.SlavePath(), "Test Port (pts)"); }
  std::string Message103() const {
    return platform::Format(platform::LoadString(res::IDS_OPEN_FAILED), {std::string("Test Port (pts)")});
  }
  std::string InUseBy(const std::string& program, int pid) const {
    return platform::Format(platform::LoadString(res::IDS_PORT_IN_USE_BY),
                            {platform::Format(platform::LoadString(res::IDS_PORT_HOLDER), {program, pid})});
  }

  zqtest::TempDir m_locks;
  zqtest::PseudoTerminal m_tester;
  zqtest::UiRecorder m_ui;
  serial::PortHandle m_port;
  serial::TesterLink m_link{m_port};
};

TEST_F(PortLockTest, OpenTakesTheLockFileInTheCustomaryFormAndCloseRemovesIt) {
  // Opened through a link, as /dev/serial/by-id/... is: the lock names the
  // device itself.
  const std::string link = m_locks.File("by-id-link");
  std::filesystem::create_symlink(m_tester.SlavePath(), link);
  ASSERT_TRUE(m_link.OpenPort(link, "Test Port (pts)"));
  EXPECT_EQ(zqtest::ReadFile(LockFile()), LockContent(getpid()));
  EXPECT_EQ(zqtest::ReadFile(LockFile()).size(), 11u);
  struct stat status {};
  ASSERT_EQ(stat(LockFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  m_link.ClosePort();
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
  // Nothing else is left in the lock folder (no temporary file).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_locks.path()), {}), 1);
}

TEST_F(PortLockTest, LockFileOfALiveProcessRefusesThePortNamingIt) {
  // A terminal program that took the lock file (and has the port elsewhere).
  Holder sleeper("/bin/sleep", "/dev/null", {"60"});
  ASSERT_GT(sleeper.Pid(), 0);
  zqtest::WriteFile(LockFile(), LockContent(sleeper.Pid()));
  EXPECT_FALSE(Open());
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, Message103() + "\n\n" + InUseBy("sleep", sleeper.Pid()));
  EXPECT_EQ(zqtest::ReadFile(LockFile()), LockContent(sleeper.Pid()));  // not ours to remove

  // Once its process has gone, the lock file is stale.
  sleeper.Stop();
  EXPECT_TRUE(Open());
  EXPECT_EQ(zqtest::ReadFile(LockFile()), LockContent(getpid()));
}

TEST_F(PortLockTest, StaleLockFilesAreRemovedAndTaken) {
  for (const std::string& stale : {LockContent(GonePid()), std::string("garbage\n"), std::string()}) {
    SCOPED_TRACE(stale);
    zqtest::WriteFile(LockFile(), stale);
    ASSERT_TRUE(Open()) << (m_ui.boxes.empty() ? "" : m_ui.boxes.back().text);
    EXPECT_EQ(zqtest::ReadFile(LockFile()), LockContent(getpid()));
    m_link.ClosePort();
    EXPECT_FALSE(std::filesystem::exists(LockFile()));
  }
}

TEST_F(PortLockTest, LockFolderThatTakesNoFileIsNotedAndTheOpenGoesOn) {
  platform::SetPortLockFolderForTest(m_locks.File("no-such-folder"));
  const platform::OpenResult opened = platform::OpenPosixSerialPort(m_tester.SlavePath());
  ASSERT_NE(opened.port, nullptr);
  EXPECT_EQ(opened.access.lockFolderNotWritable, m_locks.File("no-such-folder"));
  const std::string note = serial::PortLockNote(m_tester.SlavePath(), opened.access);
  EXPECT_NE(note.find(m_locks.File("no-such-folder")), std::string::npos) << note;
  EXPECT_NE(note.find(m_tester.SlavePath()), std::string::npos) << note;
}

TEST_F(PortLockTest, ProcessThatHasThePortOpenIsNamedUnderMessage103) {
  // `cat PORT`: it would take the tester's replies.
  Holder cat("/bin/cat", m_tester.SlavePath());
  ASSERT_GT(cat.Pid(), 0);
  const std::string link = m_locks.File("by-id-link");
  std::filesystem::create_symlink(m_tester.SlavePath(), link);
  EXPECT_FALSE(m_link.OpenPort(link, "Test Port (pts)"));
  EXPECT_FALSE(m_link.IsOpen());
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, Message103() + "\n\n" + InUseBy("cat", cat.Pid()));
  EXPECT_EQ(m_ui.boxes[0].type, platform::MB_ICONERROR | platform::MB_OK);
  EXPECT_FALSE(std::filesystem::exists(LockFile()));  // a refused open leaves no lock file

  cat.Stop();
  EXPECT_TRUE(Open());
}

// Permission denied: the hint names the device's group and the command that
// joins it. Seen as an unprivileged user in a child process (root is never
// denied).
TEST_F(PortLockTest, PermissionDeniedNamesTheGroupToJoin) {
  const group* dialout = getgrnam("dialout");
  if (geteuid() != 0 || !dialout) GTEST_SKIP() << "needs root and a dialout group";
  ASSERT_EQ(chown(m_tester.SlavePath().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(m_tester.SlavePath().c_str(), 0660), 0);
  constexpr uid_t kNobody = 65534;
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(results[0]);
    std::string report = "no privileges dropped";
    if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) {
      const platform::OpenResult opened = platform::OpenPosixSerialPort(m_tester.SlavePath());
      report = std::to_string(opened.error) + "|" + serial::PortOpenHint(opened.error, opened.access);
    }
    (void)!write(results[1], report.data(), report.size());
    _exit(0);
  }
  close(results[1]);
  std::string report;
  char buffer[1024];
  for (ssize_t count; (count = read(results[0], buffer, sizeof buffer)) > 0;) report.append(buffer, count);
  close(results[0]);
  waitpid(child, nullptr, 0);
  const std::string hint = platform::Format(platform::LoadString(res::IDS_PORT_JOIN_GROUP),
                                            {m_tester.SlavePath(), "dialout", "dialout", "nobody"});
  EXPECT_EQ(report, std::to_string(EACCES) + "|" + hint);
  EXPECT_NE(hint.find("sudo usermod -aG dialout nobody"), std::string::npos) << hint;
}

// The console shows the same box: message 103, then who has the port.
TEST_F(PortLockTest, ConsoleNamesTheHolderToo) {
  Holder cat("/bin/cat", m_tester.SlavePath());
  ASSERT_GT(cat.Pid(), 0);
  zqtest::TempDir home;
  std::filesystem::copy_file(std::string(std::getenv("ZQ_BUILD_BIN")) + "/zq-upgrade", home.File("zq-upgrade"));
  zqtest::Process program({home.File("zq-upgrade"),
                           {"--console", "--port", m_tester.SlavePath()},
                           {{"XDG_DATA_HOME", home.path().string()}, {"DISPLAY", std::nullopt}}});
  EXPECT_EQ(program.Wait(30s), 4) << program.Out() << program.Err();
  EXPECT_NE(program.Out().find(InUseBy("cat", cat.Pid())), std::string::npos) << program.Out();
}

}  // namespace
