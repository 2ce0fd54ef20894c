// The link's primitives and sign-off on the scripted line.
#include <gtest/gtest.h>

#include "app/zq_upgrade_app.h"
#include "platform/resource.h"
#include "res/resource_ids.h"
#include "serial/reply_reader.h"
#include "tests/support/fake_port.h"
#include "tests/support/ui_recorder.h"

namespace {

using namespace std::chrono_literals;

// Drives the tester link over a scripted serial line under a virtual clock, so waits are measured
// to the millisecond without being sat through. The opener puts the fake line behind the ports the
// link opens, the recorder keeps the message boxes, and the link under test is the one the
// application object owns. A test scripts arrivals with `Feed`, calls the link, then compares the
// reply, the bytes written, the timeouts in force and the clock. The members are built in
// declaration order and depend on it: the line needs the clock, the opener needs the line, and the
// link reference needs the application.
class TesterLinkTest : public testing::Test {
 protected:
  platform::VirtualClock m_clock;
  zqtest::FakeLine m_line{m_clock};
  zqtest::ScopedFakePortOpener m_opener{m_line};
  zqtest::UiRecorder m_ui;
  CZQUpgradeApp m_app;
  serial::TesterLink& m_link = m_app.m_link;
};

TEST_F(TesterLinkTest, FailedOpenShowsMessage103AndLeavesTheLinkClosed) {
  m_line.FailOpen(true);
  EXPECT_FALSE(m_link.OpenPort("/dev/ttyUSB0", "USB Serial (ttyUSB0)"));
  EXPECT_FALSE(m_link.IsOpen());
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  // The box names the port by the second argument of `OpenPort`, the display name, and not by the
  // device path.
  EXPECT_EQ(m_ui.boxes[0].text,
            "Unable to open the serial port 'USB Serial (ttyUSB0)'.  Please make sure that no other application is "
            "using this serial port and try again.");
  EXPECT_EQ(m_ui.boxes[0].type, platform::MB_ICONERROR | platform::MB_OK);
  const auto before = m_clock.Now();
  m_link.SignOffAndClose();  // nothing to sign off from: no wait, nothing sent
  EXPECT_EQ(m_clock.Now(), before);
  EXPECT_TRUE(m_line.Writes().empty());
}

TEST_F(TesterLinkTest, OpenStartsInTheInteractiveProfile) {
  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  EXPECT_EQ(m_line.Timeouts().readFirstByteWait, 1000ms);
  // Streaming has no first-byte wait, so a read between two writes returns at once instead of
  // holding up the transfer.
  m_link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
  EXPECT_EQ(m_line.Timeouts().readFirstByteWait, 0ms);
  EXPECT_EQ(m_line.Timeouts().writeConstant, 2000ms);
}

TEST_F(TesterLinkTest, InteractiveReadWaitsForTheFirstByteAtMostOneSecond) {
  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  // The old text shows that a read replaces the reply: after a silent second it is empty, and the
  // read still counts as a success.
  std::string reply = "old";
  auto start = m_clock.Now();
  EXPECT_TRUE(m_link.ReadReply(reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(m_clock.Now() - start, 1000ms);

  // The second is an upper bound only: the read returns as soon as bytes arrive, here after 300
  // ms.
  m_line.Feed("Mon>", 300ms);
  start = m_clock.Now();
  EXPECT_TRUE(m_link.ReadReply(reply));
  EXPECT_EQ(reply, "Mon>");
  EXPECT_EQ(m_clock.Now() - start, 300ms);

  m_link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
  // These bytes are due in 300 ms, but a streaming read does not wait for them: it succeeds with
  // an empty reply and the clock stands still.
  m_line.Feed("later", 300ms);
  start = m_clock.Now();
  EXPECT_TRUE(m_link.ReadReply(reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(m_clock.Now(), start);
}

TEST_F(TesterLinkTest, RepliesAreAtMost500BytesAndKeepNuls) {
  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  // One burst of 1000 bytes takes two reads of 500; what exceeds the first reply stays for the
  // next.
  m_line.Feed(std::string(1000, 'a'));
  std::string reply;
  m_link.ReadReply(reply);
  EXPECT_EQ(reply.size(), 500u);
  m_link.ReadReply(reply);
  EXPECT_EQ(reply.size(), 500u);

  // The explicit length of 7 carries the NUL and the prompt behind it; built from the literal
  // alone, the string would end after `ab`.
  m_line.Feed(std::string("ab\0Mon>", 7));
  m_link.ReadReply(reply);
  EXPECT_EQ(reply.size(), 7u);
  EXPECT_FALSE(serial::ReplyContains(reply, "Mon>"));  // a search stops at the NUL
}

TEST_F(TesterLinkTest, EmptyTextWritesNothingAndSucceeds) {
  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  EXPECT_TRUE(m_link.SendText(""));
}

TEST_F(TesterLinkTest, SignOffAnswersThePromptItFinds) {
  // Every sign-off sends a newline, and the prompt in the reply decides whether a word follows:
  // `exit` for `ZQ>`, `bye` for `Mon>`, nothing for `boot>` or silence. In the last case both
  // prompts are present and `ZQ>` decides.
  const struct {
    const char* reply;
    std::string expected;
  } cases[] = {
      {"\r\nZQ>", "\nexit\n"}, {"\r\nMon>", "\nbye\n"}, {"\r\nboot>", "\n"}, {"", "\n"}, {"Mon>\r\nZQ>", "\nexit\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
    // From here on, only what the sign-off itself sends counts towards `expected`.
    m_line.ClearWrites();
    m_line.Feed(c.reply, 10ms);
    m_link.SignOffAndClose();
    EXPECT_EQ(m_line.AllWritten(), c.expected) << c.reply;
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_FALSE(m_line.IsOpen());
  }
}

TEST_F(TesterLinkTest, DeadLineFailsEveryPrimitiveWithoutHanging) {
  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  // The line dies after a successful open, so the link still holds a port while its reads and
  // writes fail.
  m_line.Disconnect();
  std::string reply = "x";
  EXPECT_FALSE(m_link.SendText("info\n"));
  EXPECT_FALSE(m_link.ReadReply(reply));
  // A failed read clears the reply too, so old text cannot pass for an answer.
  EXPECT_EQ(reply, "");
  m_link.WriteBytes(reinterpret_cast<const std::uint8_t*>("S0"), 2);
  // The outcome of `WriteBytes` is asked for afterwards, through `WritesSucceeded`.
  EXPECT_FALSE(m_link.WritesSucceeded());
  m_link.SignOffAndClose();
  EXPECT_FALSE(m_link.IsOpen());
}

// A reply is read on after its first read until it ends with a prompt (or,
// for the report, its last line has ended), the line is quiet for the gap,
// or the limit has passed; the profile in force is left as it was.
TEST_F(TesterLinkTest, AReplyIsReadWholeUntilItsPromptASilenceOrItsLimit) {
  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  using Arrivals = std::vector<std::pair<std::string, std::chrono::milliseconds>>;
  Arrivals talking;
  // The dots come 50 ms apart, too close together for the quiet gap, so only the limit can end
  // this reply. The 81 dots expected are those due from 0 to 80 * 50 = 4000 ms.
  for (int dot = 0; dot < 200; ++dot) talking.push_back({".", dot * 50ms});
  const std::string greeting = "Boot Loader Version 1.0.12\r\n";
  // The times show the rules at work. The quiet gap is 100 ms: a greeting at 0 ms followed by
  // nothing until 300 ms returns at 100 ms, without the prompt. Each arrival starts the gap again,
  // so bytes 60 ms apart are collected for 180 ms. A prompt counts only at the end of what has
  // arrived, so `Mon>info` reads on to the second `Mon>` at 90 ms. A report ends at 80 ms, when
  // its `HIPOT_VERSION=` line is complete, and leaves the prompt due at 150 ms unread.
  const struct {
    const char* name;
    Arrivals arriving;  // what arrives, and when
    serial::ReplyEnd end;
    std::string reply;
    std::chrono::milliseconds took;
  } cases[] = {
      {"a prompt ends it",
       {{greeting, 0ms}, {"\r\nboot> ", 50ms}, {"late", 300ms}},
       serial::ReplyEnd::Prompt,
       greeting + "\r\nboot> ",
       50ms},
      {"the quiet gap ends it", {{greeting, 0ms}, {"\r\nboot>", 300ms}}, serial::ReplyEnd::Prompt, greeting, 100ms},
      {"a byte at a time",
       {{"\r\nM", 0ms}, {"o", 60ms}, {"n", 120ms}, {">", 180ms}, {"x", 250ms}},
       serial::ReplyEnd::Prompt,
       "\r\nMon>",
       180ms},
      {"a prompt inside the reply is not its end",
       {{"\r\nMon>info\r\n", 0ms}, {"Mon>", 90ms}},
       serial::ReplyEnd::Prompt,
       "\r\nMon>info\r\nMon>",
       90ms},
      {"the report ends with its last line",
       {{"FW_VERSION=2.20.300\r\nHIPOT_VERSION=", 0ms}, {"\r\n", 80ms}, {"Mon>", 150ms}},
       serial::ReplyEnd::Report,
       "FW_VERSION=2.20.300\r\nHIPOT_VERSION=\r\n",
       80ms},
      {"a tester that keeps talking is read up to the limit", talking, serial::ReplyEnd::Prompt, std::string(81, '.'),
       serial::kReplyReadLimit},
      {"a NUL after the prompt",
       {{std::string("boot>\0", 6), 0ms}},
       serial::ReplyEnd::Prompt,
       std::string("boot>\0", 6),
       0ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Arrival times count from the moment of the call, which is also the clock value that `start`
    // takes below.
    for (const auto& [text, at] : c.arriving) m_line.Feed(text, at);
    std::string reply;
    const auto start = m_clock.Now();
    EXPECT_TRUE(serial::ReadWholeReply(m_link, reply, c.end));
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(m_clock.Now() - start, c.took);
    EXPECT_EQ(m_line.Timeouts().readFirstByteWait, 1000ms);
    // What came after the reply is left for the next read.
    m_clock.Advance(20s);
    // The clock is now past the latest arrival, the dot at 9950 ms, so streaming reads can empty
    // the line without waiting. Anything left over would turn up in the next case's reply.
    m_link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
    for (std::string rest; m_link.ReadReply(rest) && !rest.empty();) {
    }
    // The next case checks for the 1000 ms wait again, so the interactive profile has to be back
    // in force.
    m_link.SetTimeoutProfile(serial::TimeoutProfile::Interactive);
  }
}

// What the port still holds when the link closes can only be the rest of a
// stopped transfer: it is dropped first, and only the sign-off's own words
// go out after it.
TEST_F(TesterLinkTest, ClosingDropsWhatThePortStillHoldsFirst) {
  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  m_link.SendText("S3 the rest of an image\r");
  m_link.ClosePort();
  // The braces make a list with the single element 1, so exactly one discard is expected.
  EXPECT_EQ(m_line.Discards(), std::vector<std::size_t>{1});

  ASSERT_TRUE(m_link.OpenPort("/dev/x", "x"));
  m_line.ClearWrites();
  m_link.SendText("S3 the rest of an image\r");
  m_line.Feed("\r\nMon>", 20ms);
  m_link.SignOffAndClose();
  EXPECT_EQ(m_line.Discards(), std::vector<std::size_t>{1});
  // The record sent earlier stays in the log of writes. After it come only the newline and the
  // `bye` that answers `Mon>`.
  EXPECT_EQ(m_line.AllWritten(), "S3 the rest of an image\r\nbye\n");
  EXPECT_FALSE(m_link.IsOpen());
}

}  // namespace
