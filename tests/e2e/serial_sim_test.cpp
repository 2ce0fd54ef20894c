// The simulated tester on a pseudo-terminal, in real time: in-process
// (PtySimulator) and as the zq-tester-sim program, through the real link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "serial/tester_commands.h"
#include "serial/tester_link.h"
#include "sim/line_simulator.h"
#include "sim/srecord.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace serial::tester_commands;
using serial::ReplyContains;
using Stopwatch = std::chrono::steady_clock;

// A program built beside the test program.
std::string ProgramPath(const std::string& name) {
  if (const char* bin = std::getenv("ZQ_BUILD_BIN")) return std::string(bin) + "/" + name;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

class SimOnPtyTest : public testing::Test {
 protected:
  std::string Exchange(const char* text, platform::Duration wait) {
    m_link.SendText(text);
    platform::Sleep(wait);
    std::string reply;
    m_link.ReadReply(reply);
    return reply;
  }

  zqtest::UiRecorder m_ui;
  serial::PortHandle m_port;
  serial::TesterLink m_link{m_port};
};

TEST_F(SimOnPtyTest, AnswersTheProbeAndTheResetExchangeInRealTime) {
  sim::PtySimulator simulator({});
  std::string error;
  ASSERT_TRUE(simulator.Start(&error)) << error;
  ASSERT_TRUE(m_link.OpenPort(simulator.PortPath(), "ZQ Tester Simulator"));

  EXPECT_TRUE(ReplyContains(Exchange(kLineFeedEtx, 0ms), kMonitorPrompt));
  EXPECT_TRUE(ReplyContains(Exchange(kInfo, 250ms), "FW_VERSION=2.20.300\r"));
  m_link.SendText(kReset);
  platform::Sleep(500ms);
  const std::string reply = Exchange(kInterrupt, 250ms);
  EXPECT_TRUE(ReplyContains(reply, kBootPrompt)) << reply;
  EXPECT_TRUE(ReplyContains(reply, "Version 1.0.12")) << reply;

  m_link.SignOffAndClose();  // at "boot>": only the line feed
  const std::string sent = "\n\x03info\nreset\r\x03\n\n";
  const auto deadline = Stopwatch::now() + 2s;
  while (simulator.ReceivedBytes().size() < sent.size() && Stopwatch::now() < deadline) platform::Sleep(10ms);
  EXPECT_EQ(simulator.ReceivedBytes(), sent);
}

// A program that opens the port with a plain open() and sets nothing gets a
// raw line: what the tester sends is not echoed back into the tester.
TEST_F(SimOnPtyTest, PlainOpenerGetsARawLineThatEchoesNothingBack) {
  sim::PtySimulator simulator({});
  std::string error;
  ASSERT_TRUE(simulator.Start(&error)) << error;
  const int fd = open(simulator.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "\n\x03\ninfo\n", 8), 8);
  // Read until the report's last line has come (or a deadline passes).
  std::string received;
  const auto deadline = Stopwatch::now() + 3s;
  while (received.find("HIPOT_VERSION=") == std::string::npos && Stopwatch::now() < deadline) {
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_NE(received.find("HIPOT_VERSION="), std::string::npos) << received;
  // Bytes are delivered untranslated (no CR to LF on input) ...
  EXPECT_NE(received.find("\r\n"), std::string::npos) << received;
  // ... and the tester has received exactly what was written, no echo of its
  // own output, also a while later.
  EXPECT_EQ(simulator.ReceivedBytes(), "\n\x03\ninfo\n");
  const std::string more = [&] {
    std::string rest;
    pollfd watched{fd, POLLIN, 0};
    char buffer[512];
    while (poll(&watched, 1, 300) > 0) {
      const ssize_t count = read(fd, buffer, sizeof buffer);
      if (count <= 0) break;
      rest.append(buffer, static_cast<std::size_t>(count));
    }
    return rest;
  }();
  EXPECT_LT(more.size(), 100u) << more;
  EXPECT_EQ(simulator.ReceivedBytes(), "\n\x03\ninfo\n");
  close(fd);
}

TEST_F(SimOnPtyTest, CableComingOffHangsUpTheProgramsSide) {
  sim::Options options;
  options.faults.disconnectAfterBytes = 6;
  sim::PtySimulator simulator(options);
  ASSERT_TRUE(simulator.Start());
  ASSERT_TRUE(m_link.OpenPort(simulator.PortPath(), "ZQ Tester Simulator"));
  m_link.SendText("info\n\n\n");
  const auto start = Stopwatch::now();
  std::string reply;
  while (m_link.ReadReply(reply) && Stopwatch::now() - start < 3s) {
  }
  EXPECT_LT(Stopwatch::now() - start, 1500ms);
  EXPECT_TRUE(simulator.IsUnplugged());
  EXPECT_EQ(simulator.ReceivedBytes(), "info\n\n");
  EXPECT_FALSE(m_link.SendText("\n"));
  m_link.SignOffAndClose();
  EXPECT_FALSE(m_link.IsOpen());
}

// With the line emulated, the tester holds XOFF while it erases: a write of
// the program waits for XON, then goes through; everything arrives in order.
TEST_F(SimOnPtyTest, LineRateTesterHoldsXoffWhileItErases) {
  sim::Options options;
  options.start = sim::StartConsole::BootLoader;
  options.lineRate = true;
  sim::PtySimulator simulator(options);
  ASSERT_TRUE(simulator.Start());
  ASSERT_TRUE(m_link.OpenPort(simulator.PortPath(), "ZQ Tester Simulator"));
  m_link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);

  std::vector<std::string> records;
  for (int line = 0; line < 3; ++line) {
    records.push_back(sim::srecord::Make('3', 0x08004000 + 76 * line, std::vector<std::uint8_t>(76, 0x5A)) + "\r");
  }
  const auto write = [this](const std::string& bytes) {
    m_link.WriteBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  };
  const auto start = Stopwatch::now();
  m_link.SendText(kFlash);
  write(records[0]);
  write(records[1]);
  const auto deadline = start + 3s;
  while (simulator.XoffsSent() == 0 && Stopwatch::now() < deadline) platform::Sleep(5ms);
  ASSERT_EQ(simulator.XoffsSent(), 1u);
  // Read until nothing is there: the driver has then taken the XOFF in.
  std::string reply = "-";
  while (!reply.empty() && Stopwatch::now() < deadline) m_link.ReadReply(reply);
  const auto held = Stopwatch::now();
  write(records[2]);
  EXPECT_GE(Stopwatch::now() - held, 100ms);  // until the erase is over
  EXPECT_LT(Stopwatch::now() - start, options.timing.erase + 300ms);
  EXPECT_TRUE(m_link.WritesSucceeded());

  const std::string all = records[0] + records[1] + records[2];
  while (simulator.LastFlashBytes().size() < all.size() && Stopwatch::now() < deadline) platform::Sleep(10ms);
  EXPECT_EQ(simulator.LastFlashBytes(), all);
  EXPECT_EQ(simulator.State().flashRecords, 3u);
}

// The program: first line of standard output is the port; it ends on
// SIGTERM and writes the transcript.
TEST_F(SimOnPtyTest, ProgramPrintsItsPortAndWritesItsTranscript) {
  zqtest::TempDir folder;
  const std::string transcript = folder.File("transcript.txt");
  const std::string program = ProgramPath("zq-tester-sim");
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* arguments[] = {program.c_str(), "--profile", "uptodate", "--transcript", transcript.c_str(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, const_cast<char**>(arguments), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);

  std::string path;
  char byte = 0;
  while (read(output[0], &byte, 1) == 1 && byte != '\n') path += byte;
  close(output[0]);
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

  ASSERT_TRUE(m_link.OpenPort(path, "ZQ Tester Simulator"));
  EXPECT_TRUE(ReplyContains(Exchange(kLineFeedEtx, 0ms), kMonitorPrompt));
  EXPECT_TRUE(ReplyContains(Exchange(kInfo, 250ms), "FW_VERSION=2.21.369\r"));
  m_link.SignOffAndClose();

  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string text = zqtest::ReadFile(transcript);
  EXPECT_NE(text.find("\\n\\x03"), std::string::npos) << text;
  EXPECT_NE(text.find("info\\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bye\\n"), std::string::npos) << text;
}

}  // namespace
