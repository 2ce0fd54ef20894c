// The termios port and the tester link over a pseudo-terminal, in real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/serial_port.h"
#include "serial/tester_link.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/ui_recorder.h"

namespace {

using namespace std::chrono_literals;
using Stopwatch = std::chrono::steady_clock;

// The cast cuts off the fraction, which leaves the tests' bounds exact: 999.9 ms counts as 999 and
// fails a check for at least 1000 ms, and 1299.9 ms still passes one for less than 1300 ms.
std::chrono::milliseconds Since(Stopwatch::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Stopwatch::now() - start);
}

// Members are built in the order declared and destroyed in reverse, so m_port must stay above the
// link made from it, and the pseudo-terminal outlasts both.
class SerialPortTest : public testing::Test {
 protected:
  // Checked here and not in a constructor, because a fatal assertion needs a function it can
  // return from; when it fails, the test body does not run.
  void SetUp() override { ASSERT_FALSE(m_tester.SlavePath().empty()); }
  bool Open() { return m_link.OpenPort(m_tester.SlavePath(), "Test Port (pts)"); }

  zqtest::PseudoTerminal m_tester;
  zqtest::UiRecorder m_ui;
  serial::PortHandle m_port;
  serial::TesterLink m_link{m_port};
};

TEST_F(SerialPortTest, SilentTesterInteractiveReadWaitsAboutOneSecondStreamingReadNone) {
  ASSERT_TRUE(Open());
  std::string reply = "old";
  auto start = Stopwatch::now();
  // Silence is no failure: the read succeeds with an empty reply, and the "old" text must be gone.
  EXPECT_TRUE(m_link.ReadReply(reply));
  EXPECT_EQ(reply, "");
  EXPECT_GE(Since(start), 1000ms);
  EXPECT_LT(Since(start), 1300ms);

  // The profile is changed on the open port and must count from the next read on.
  m_link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
  start = Stopwatch::now();
  EXPECT_TRUE(m_link.ReadReply(reply));
  EXPECT_EQ(reply, "");
  EXPECT_LT(Since(start), 50ms);
}

TEST_F(SerialPortTest, ReplyArrivingAfter300msIsReturnedThen) {
  ASSERT_TRUE(Open());
  // Taken before the thread starts, so the tester's 300 ms lie wholly inside the measured time.
  const auto start = Stopwatch::now();
  std::thread tester([this] {
    std::this_thread::sleep_for(300ms);  // the tester's answer time, not a wait for a condition
    m_tester.WriteMaster("\r\nMon>");
  });
  std::string reply;
  EXPECT_TRUE(m_link.ReadReply(reply));
  const auto took = Since(start);
  // Joined before anything that could leave the test early: destroying a thread that is still
  // joinable ends the program.
  tester.join();
  EXPECT_EQ(reply, "\r\nMon>");
  EXPECT_GE(took, 300ms);
  // Well below the one second a silent read takes, so the read must have returned on the bytes and
  // not on its timeout.
  EXPECT_LT(took, 700ms);
}

TEST_F(SerialPortTest, RepliesAreAtMost500BytesExactlyAsReceived) {
  ASSERT_TRUE(Open());
  std::string waiting(1000, 'x');
  // A repeating alphabet shows lost or swapped bytes: the second reply has to begin with 'g', as
  // 500 % 26 is 6.
  for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(m_tester.WriteMaster(waiting));
  std::string first, second;
  EXPECT_TRUE(m_link.ReadReply(first));
  EXPECT_TRUE(m_link.ReadReply(second));
  EXPECT_EQ(first.size(), 500u);
  EXPECT_EQ(first + second, waiting);

  // NUL, carriage returns and other control bytes are delivered untouched.
  const std::string control("\r\n\0Mon>\x1b\x7f\xff\r", 10);
  ASSERT_TRUE(m_tester.WriteMaster(control));
  std::string reply;
  EXPECT_TRUE(m_link.ReadReply(reply));
  EXPECT_EQ(reply, control);
  // The prompt is in the reply, but behind a NUL, and ReplyContains must not find it there.
  EXPECT_FALSE(serial::ReplyContains(reply, "Mon>"));
}

TEST_F(SerialPortTest, WhatTheProgramSendsArrivesUntranslated) {
  ASSERT_TRUE(Open());
  const std::string sent = "\n\x03\nreset\r";
  EXPECT_TRUE(m_link.SendText(sent.c_str()));
  // Output translation would show here: with each "\n" sent as "\r\n", the first 9 bytes read
  // would no longer equal the 9 sent.
  EXPECT_EQ(m_tester.ReadMaster(sent.size(), 1000ms), sent);
}

TEST_F(SerialPortTest, SecondOpenFailsWithMessage103EvenForRoot) {
  ASSERT_TRUE(Open());
  // A second handle and link in the same process. Root may open a terminal despite TIOCEXCL, so
  // that flag alone would not refuse this open in a run as root.
  serial::PortHandle otherPort;
  serial::TesterLink other(otherPort);
  EXPECT_FALSE(other.OpenPort(m_tester.SlavePath(), "Test Port (pts)"));
  EXPECT_FALSE(other.IsOpen());
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_NE(m_ui.boxes[0].text.find("'Test Port (pts)'"), std::string::npos) << m_ui.boxes[0].text;
  EXPECT_EQ(m_ui.boxes[0].type, platform::MB_ICONERROR | platform::MB_OK);

  // The first opener keeps working, and once it closes the port opens again.
  EXPECT_TRUE(m_link.SendText("x"));
  m_link.ClosePort();
  // The same link that was refused before: a failed open must leave it usable.
  EXPECT_TRUE(other.OpenPort(m_tester.SlavePath(), "Test Port (pts)"));
}

TEST_F(SerialPortTest, PathThatIsNotATerminalDoesNotOpen) {
  // This device can be opened but has no terminal settings, hence ENOTTY; the path below does not
  // exist at all.
  const platform::OpenResult result = platform::OpenPosixSerialPort("/dev/null");
  EXPECT_EQ(result.port, nullptr);
  EXPECT_EQ(result.error, ENOTTY);
  EXPECT_EQ(platform::OpenPosixSerialPort("/dev/no-such-tty").port, nullptr);
}

TEST_F(SerialPortTest, WriteUnderPermanentXoffFailsWithinItsBound) {
  ASSERT_TRUE(Open());
  // XOFF, and never XON. The reply behind it shows that the driver has taken
  // the XOFF (and kept it out of the reply).
  ASSERT_TRUE(m_tester.WriteMaster("\x13ready"));
  std::string reply;
  ASSERT_TRUE(m_link.ReadReply(reply));
  // Fatal, because the timing below means nothing unless the line is already stopped.
  ASSERT_EQ(reply, "ready");
  const std::string chunk(450, 'S');
  const auto start = Stopwatch::now();
  m_link.WriteBytes(reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::uint32_t>(chunk.size()));
  const auto took = Since(start);
  EXPECT_FALSE(m_link.WritesSucceeded());
  EXPECT_GE(took, 2000ms);
  // The bound grows with the length: 2 s, plus kWritePerByte for each of the 450 bytes, plus 300
  // ms of slack for the scheduler.
  EXPECT_LT(took, 2000ms + 450 * serial::kWritePerByte + 300ms);
  EXPECT_EQ(m_tester.ReadMaster(1, 100ms), "");  // XOFF held: nothing went out
}

TEST_F(SerialPortTest, SignOffAnswersThePromptInTheReply) {
  // Each expected text starts with the line feed that asks for a prompt; "boot>" and silence get
  // nothing more. In the last case both prompts are in the reply, and "ZQ>" decides.
  const struct {
    const char* reply;
    const char* expected;
  } cases[] = {
      {"\r\nZQ>", "\nexit\n"},         {"\r\nMon>", "\nbye\n"}, {"\r\nboot>", "\n"}, {"", "\n"},
      {"\r\nMon>\r\nZQ>", "\nexit\n"},
  };
  for (const auto& c : cases) {
    // Opened anew for each case, since signing off closes the port.
    ASSERT_TRUE(Open());
    ASSERT_TRUE(m_tester.WriteMaster(c.reply));  // waiting before the "\n" that asks for it
    m_link.SignOffAndClose();
    EXPECT_FALSE(m_link.IsOpen());
    // Asks for one byte more than expected, so that a surplus byte is seen: 7 for the 6 of
    // "\nexit\n".
    EXPECT_EQ(m_tester.ReadMaster(std::string(c.expected).size() + 1, 200ms), c.expected) << c.reply;
  }
}

TEST_F(SerialPortTest, UnpluggedTesterFailsEveryPrimitiveWithoutHanging) {
  ASSERT_TRUE(Open());
  // Closing the master hangs up the slave side, which the link still has open.
  m_tester.CloseMaster();
  const auto start = Stopwatch::now();
  std::string reply = "old";
  // Unlike silence, a hang-up makes the read fail, though the reply is emptied just the same.
  EXPECT_FALSE(m_link.ReadReply(reply));
  EXPECT_EQ(reply, "");
  EXPECT_FALSE(m_link.SendText("info\n"));
  const std::string chunk(450, 'S');
  m_link.WriteBytes(reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::uint32_t>(chunk.size()));
  EXPECT_FALSE(m_link.WritesSucceeded());
  m_link.SignOffAndClose();
  EXPECT_FALSE(m_link.IsOpen());
  // One limit for all the calls together, shorter than a single silent read, so none of them may
  // sit out its timeout.
  EXPECT_LT(Since(start), 300ms);
}

}  // namespace
