// The simulated tester's consoles, report and restarts, driven by the
// program's own exchanges on the scripted line and the virtual clock.
#include <gtest/gtest.h>

#include <optional>

#include "serial/tester_commands.h"
#include "serial/tester_link.h"
#include "tests/support/fake_port.h"
#include "tests/support/sim_peer.h"
#include "tests/support/ui_recorder.h"

namespace {

using namespace std::chrono_literals;
using namespace serial::tester_commands;
using serial::ReplyContains;

class SimConsoleTest : public testing::Test {
 protected:
  void Start(sim::Options options = {}) {
    m_tester.emplace(m_line, std::move(options));
    ASSERT_TRUE(m_link.OpenPort("/dev/zq", "ZQ"));
  }
  void Start(sim::StartConsole console) {
    sim::Options options;
    options.start = console;
    Start(options);
  }
  // Sends, waits, reads once: one step of the program's exchanges.
  std::string Exchange(const char* text, platform::Duration wait) {
    m_link.SendText(text);
    platform::Sleep(wait);
    std::string reply;
    m_link.ReadReply(reply);
    return reply;
  }
  std::string Read() {
    std::string reply;
    m_link.ReadReply(reply);
    return reply;
  }
  sim::Console Console() const { return m_tester->State().console; }

  platform::VirtualClock m_clock;
  zqtest::FakeLine m_line{m_clock};
  zqtest::ScopedFakePortOpener m_opener{m_line};
  zqtest::UiRecorder m_ui;
  serial::PortHandle m_port;
  serial::TesterLink m_link{m_port};
  std::optional<zqtest::SimPeer> m_tester;
};

TEST_F(SimConsoleTest, RunningTesterAnswersTheProbeAtItsMonitorWithTheInformationReport) {
  sim::Options options;
  options.identity.hipotVersion = "1.1.20";
  Start(options);
  EXPECT_TRUE(ReplyContains(Exchange(kLineFeedEtx, 0ms), kMonitorPrompt));
  EXPECT_TRUE(ReplyContains(Exchange(kLineFeedEtxLineFeed, 500ms), kMonitorPrompt));
  const std::string report = Exchange(kInfo, 250ms);
  const std::size_t firmware = report.find("FW_VERSION=2.20.300\r");
  const std::size_t date = report.find("BUILD_DATE=2019-06-12\r");
  const std::size_t serialNumber = report.find("SERIAL_NUMBER=ZQ0012345\r");
  const std::size_t ui = report.find("UI_VERSION=1.4.7\r");
  const std::size_t hipot = report.find("HIPOT_VERSION=1.1.20\r\n");
  ASSERT_NE(hipot, std::string::npos) << report;
  EXPECT_TRUE(firmware < date && date < serialNumber && serialNumber < ui && ui < hipot) << report;
  EXPECT_EQ(Console(), sim::Console::Monitor);
}

TEST_F(SimConsoleTest, TesterWithoutHipotReportsAnEmptyHipotVersion) {
  Start(sim::StartConsole::Monitor);
  EXPECT_TRUE(ReplyContains(Exchange(kInfo, 250ms), "HIPOT_VERSION=\r\n"));
}

// At "boot>" with an image: "exit\n" and at once ETX and a line feed, and the
// next probe 0 ms later: the application comes up within the probe's wait.
TEST_F(SimConsoleTest, ExitWithInterruptAtOnceBringsTheApplicationWithinTheNextProbe) {
  Start(sim::StartConsole::BootLoader);
  EXPECT_TRUE(ReplyContains(Exchange(kLineFeedEtxLineFeed, 500ms), kBootPrompt));
  m_link.SendText(kExit);
  m_link.SendText(kInterrupt);
  const std::string reply = Exchange(kLineFeedEtxLineFeed, 500ms);
  EXPECT_TRUE(ReplyContains(reply, kMonitorPrompt)) << reply;
  EXPECT_FALSE(ReplyContains(reply, kBootPrompt)) << reply;
}

// At "boot>": "exit\n", 100 ms, ETX and a line feed: stopped in the boot
// loader, with its greeting.
TEST_F(SimConsoleTest, ExitThenInterruptAfter100msStopsInTheBootLoaderWithItsGreeting) {
  Start(sim::StartConsole::BootLoader);
  EXPECT_TRUE(ReplyContains(Exchange(kWakeUp, 100ms), kBootPrompt));
  m_link.SendText(kExit);
  platform::Sleep(100ms);
  const std::string reply = Exchange(kInterrupt, 250ms);
  EXPECT_TRUE(ReplyContains(reply, kBootPrompt)) << reply;
  const std::size_t version = reply.find(kVersionMarker);
  ASSERT_NE(version, std::string::npos) << reply;
  EXPECT_EQ(reply.substr(version + 8, 6), "1.0.12");
  EXPECT_LT(version, reply.find(kBootPrompt));
  EXPECT_EQ(Console(), sim::Console::BootLoader);
}

// At "Mon>" or "ZQ>": "reset\r", 500 ms, ETX and a line feed.
TEST_F(SimConsoleTest, ResetThenInterruptAfter500msStopsInTheBootLoaderWithItsGreeting) {
  for (const sim::StartConsole console : {sim::StartConsole::Monitor, sim::StartConsole::AppConsole}) {
    m_link.ClosePort();
    Start(console);
    EXPECT_FALSE(ReplyContains(Exchange(kWakeUp, 100ms), kBootPrompt));
    m_link.SendText(kReset);
    platform::Sleep(500ms);
    const std::string reply = Exchange(kInterrupt, 250ms);
    EXPECT_TRUE(ReplyContains(reply, kBootPrompt)) << reply;
    EXPECT_TRUE(ReplyContains(reply, "Version 1.0.12")) << reply;
  }
}

TEST_F(SimConsoleTest, RestartWindowsLoseEarlyInputAndBootTheApplicationWithoutInterrupt) {
  Start(sim::StartConsole::Monitor);
  m_link.SendText(kReset);
  platform::Sleep(100ms);
  m_link.SendText(kInterrupt);  // still restarting: lost
  platform::Sleep(2000ms);      // past the window: the application is up
  const std::string reply = Read();
  EXPECT_TRUE(ReplyContains(reply, "Version 1.0.12")) << reply;
  EXPECT_TRUE(ReplyContains(reply, kMonitorPrompt)) << reply;
  EXPECT_FALSE(ReplyContains(reply, kBootPrompt)) << reply;
}

TEST_F(SimConsoleTest, TesterWithoutImageIsFoundAtItsBootLoaderSayingSo) {
  sim::Options options;
  options.identity.imagePresent = false;
  Start(options);
  // The probe of the identification: the first cycle finds the boot loader
  // and asks it to leave; it cannot, and says why.
  Exchange(kLineFeedEtx, 0ms);
  EXPECT_TRUE(ReplyContains(Exchange(kLineFeedEtxLineFeed, 500ms), kBootPrompt));
  m_link.SendText(kExit);
  m_link.SendText(kInterrupt);
  const std::string reply = Exchange(kLineFeedEtxLineFeed, 500ms);
  EXPECT_TRUE(ReplyContains(reply, kBootPrompt) && ReplyContains(reply, kNoImage)) << reply;
}

TEST_F(SimConsoleTest, MonitorReachesTheApplicationConsoleAsTheHipotStageAsks) {
  Start();
  Exchange(kWakeUp, 100ms);  // the line is quiet: no "Mon>"
  EXPECT_TRUE(ReplyContains(Exchange(kInterrupt, 100ms), kMonitorPrompt));
  m_link.SendText(kConsole);
  platform::Sleep(100ms);
  const std::string reply = Exchange(kByeTwice, 100ms);
  EXPECT_TRUE(ReplyContains(reply, kConsolePrompt)) << reply;
  EXPECT_EQ(Console(), sim::Console::AppConsole);
}

TEST_F(SimConsoleTest, SignOffLeavesEachConsole) {
  const struct {
    sim::StartConsole start;
    const char* sent;
  } cases[] = {
      {sim::StartConsole::AppConsole, "\nexit\n"},
      {sim::StartConsole::Monitor, "\nbye\n"},
      {sim::StartConsole::BootLoader, "\n"},
  };
  for (const auto& c : cases) {
    m_line.ClearWrites();
    Start(c.start);
    m_link.SignOffAndClose();
    EXPECT_EQ(m_line.AllWritten(), c.sent);
    EXPECT_EQ(Console(), c.start == sim::StartConsole::BootLoader ? sim::Console::BootLoader : sim::Console::Running);
  }
}

TEST_F(SimConsoleTest, TranscriptHoldsEveryReceivedByteWithItsTime) {
  Start(sim::StartConsole::Monitor);
  const auto start = m_clock.Now();
  m_link.SendText("in");
  platform::Sleep(30ms);
  m_link.SendText("fo\n");
  m_tester->Inspect([&](const sim::Tester& tester) {
    ASSERT_EQ(tester.Transcript().size(), 2u);
    EXPECT_EQ(tester.Transcript()[0].at, start);
    EXPECT_EQ(tester.Transcript()[1].at, start + 30ms);
    EXPECT_EQ(tester.ReceivedBytes(), "info\n");
  });
}

TEST_F(SimConsoleTest, ConsoleEchoesAndEditsWhatAPersonTypes) {
  Start(sim::StartConsole::Monitor);
  EXPECT_EQ(Exchange("inx\x7f", 0ms), "inx\b \b");
  const std::string reply = Exchange("fo\r\n", 10ms);  // CR LF from a terminal is one line end
  EXPECT_EQ(reply.substr(0, 4), "fo\r\n");
  EXPECT_TRUE(ReplyContains(reply, "FW_VERSION=")) << reply;
  EXPECT_EQ(reply.find(kMonitorPrompt), reply.rfind(kMonitorPrompt)) << reply;  // one prompt only
  EXPECT_TRUE(ReplyContains(Exchange("bogus\r", 10ms), "Unknown command"));
}

// The hint that "console" prints names the commands that work: "bye" leads
// to the application console, "exit" leaves it.
TEST_F(SimConsoleTest, ConsoleHintNamesTheCommandsThatReachAndLeaveTheApplicationConsole) {
  Start(sim::StartConsole::Monitor);
  const std::string hint = Exchange("console\n", 10ms);
  EXPECT_TRUE(ReplyContains(hint, "on bye; leave it with exit")) << hint;
  EXPECT_TRUE(ReplyContains(Exchange("bye\n", 10ms), kConsolePrompt));
  EXPECT_EQ(Console(), sim::Console::AppConsole);
  Exchange("exit\n", 10ms);
  EXPECT_EQ(Console(), sim::Console::Running);
}

}  // namespace
