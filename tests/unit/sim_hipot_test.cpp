// The simulated tester's Hipot side (load, copy to the Hipot CPU, flash),
// its fault options and its prepared profiles, driven by the program's own
// exchanges on the scripted line and the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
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

// A repeatable image in which all 16 digits occur: 7 has no common factor with 16, so each run of
// sixteen holds every digit once, starting 0, 7, E, 5, C.
std::string HexImage(std::size_t digits) {
  std::string image;
  for (std::size_t i = 0; i < digits; ++i) image += "0123456789ABCDEF"[(i * 7) % 16];
  return image;
}

class SimTesterTest : public testing::Test {
 protected:
  void Start(sim::Options options) {
    // The tester goes on the line before the port opens, so it is there for the first byte. A
    // failed assertion in this helper returns from the helper only; the test itself runs on.
    m_tester.emplace(m_line, std::move(options));
    ASSERT_TRUE(m_link.OpenPort("/dev/zq", "ZQ"));
  }
  std::string Exchange(const char* text, platform::Duration wait) {
    m_link.SendText(text);
    platform::Sleep(wait);
    return Read();
  }
  std::string Read() {
    std::string reply;
    m_link.ReadReply(reply);
    return reply;
  }

  // The order of these members matters: the line is built on the clock, the opener on the line and
  // the link on the port handle. The tester comes last, so it is destroyed before the line it was
  // given.
  platform::VirtualClock m_clock;
  zqtest::FakeLine m_line{m_clock};
  zqtest::ScopedFakePortOpener m_opener{m_line};
  zqtest::UiRecorder m_ui;
  serial::PortHandle m_port;
  serial::TesterLink m_link{m_port};
  std::optional<zqtest::SimPeer> m_tester;
};

// The Hipot stage as the program runs it, with what the tester said.
class SimHipotTest : public SimTesterTest {
 protected:
  // Hides the base's Start, which is why the call below is qualified.
  void Start(const std::string& hipotVersion, sim::Faults faults = {}) {
    sim::Options options;
    options.identity.hipotVersion = hipotVersion;
    options.faults = faults;
    SimTesterTest::Start(options);
  }

  // From the running application to "ZQ>", then the load command.
  void StartLoad() {
    // A monitor that is already open answers the wake-up with its prompt; a running application
    // stays quiet and needs the interrupt first.
    if (!ReplyContains(Exchange(kWakeUp, 100ms), kMonitorPrompt)) Exchange(kInterrupt, 100ms);
    m_link.SendText(kConsole);
    platform::Sleep(100ms);
    std::string reply = Exchange(kByeTwice, 100ms);
    // Sends nothing and only listens, for up to 20 more rounds of at least 100 ms, as the console
    // may take a while to come up.
    for (int poll = 0; poll < 20 && !ReplyContains(reply, kConsolePrompt); ++poll) reply = Exchange("", 100ms);
    ASSERT_TRUE(ReplyContains(reply, kConsolePrompt)) << reply;
    m_link.SendText(kHipotLoad);
    platform::Sleep(500ms);
    // Load reads after every chunk and the polls expect empty replies. With this profile such a
    // read returns at once, where the interactive one would hold each of them up for its full
    // wait.
    m_link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
  }

  // Chunks of 450 digits, a read after each; the replies.
  std::string Load(const std::string& image) {
    std::string replies;
    // The last chunk may be shorter: 63664 digits go out as 141 chunks of 450 and one of 214.
    for (std::size_t at = 0; at < image.size(); at += 450) {
      const std::string chunk = image.substr(at, 450);
      m_link.WriteBytes(reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::uint32_t>(chunk.size()));
      replies += Read();
    }
    return replies;
  }

  struct Phase {
    int dots = 0;
    std::string text;  // the replies without their dots
  };

  // Hand-over and the copy to the Hipot CPU: a poll every 2000 ms until one
  // is empty after progress (or the fourth empty one before any).
  Phase Transfer() {
    m_link.SendText(kBell);
    Exchange(kLineFeed, 250ms);
    Exchange(kLineFeed, 250ms);
    platform::Sleep(250ms);
    // Reads away what is left of the hand-over, so that its text does not count as progress of the
    // copy.
    Read();
    m_link.SendText(kHipotTransfer);
    Phase phase;
    int empty = 0;
    for (;;) {
      platform::Sleep(2000ms);
      const std::string reply = Read();
      if (reply.empty()) {
        // One dot is not progress yet, since the echoed command has a dot in its file name. Empty
        // polls are counted in total and never reset.
        if (phase.dots > 1 || empty == 3) return phase;
        ++empty;
        continue;
      }
      Count(reply, phase);
    }
  }

  // The flash: a poll every 400 ms until one is empty.
  Phase Flash() {
    m_link.SendText(kLineFeed);
    m_link.SendText(kHipotFlash);
    Phase phase;
    for (;;) {
      platform::Sleep(400ms);
      const std::string reply = Read();
      // A tester that says nothing within the first 400 ms therefore yields zero dots, which is
      // what a flash with nothing to do looks like.
      if (reply.empty()) return phase;
      Count(reply, phase);
    }
  }

  // Taking the dots out lets a phrase be found even when progress dots fall inside it. Version
  // numbers lose their dots as well, so they cannot be looked for in `text`.
  static void Count(const std::string& reply, Phase& phase) {
    phase.dots += static_cast<int>(std::count(reply.begin(), reply.end(), kProgressDot));
    for (const char byte : reply)
      if (byte != kProgressDot) phase.text += byte;
  }
};

TEST_F(SimHipotTest, LargeImageIsLoadedCopiedInAbout240DotsAndFlashedIn160) {
  Start("1.1.20");
  StartLoad();
  const std::string image = HexImage(63664);
  EXPECT_FALSE(ReplyContains(Load(image), kHipotLoadFailed));
  const Phase transfer = Transfer();
  EXPECT_EQ(transfer.dots, 240 + 1);  // and the one in the echoed file name
  EXPECT_TRUE(ReplyContains(transfer.text, kHipotSuccessful)) << transfer.text;
  EXPECT_FALSE(ReplyContains(transfer.text, kMonitorPrompt));
  EXPECT_EQ(Flash().dots, 160);
  m_link.SendText(kLineFeed);
  m_link.SendText(kExit);

  // Digit count and text together prove that no chunk was lost, doubled or swapped on the way.
  EXPECT_EQ(m_tester->State().hipotDigits, 63664u);
  m_tester->Inspect([&](const sim::Tester& tester) { EXPECT_EQ(tester.LastHipotText(), image); });
  EXPECT_EQ(m_tester->State().hipotVersion, "1.1.21");
  EXPECT_EQ(m_tester->State().console, sim::Console::Running);
}

TEST_F(SimHipotTest, SmallImageAndOldHipotBuildTakeFewerDots) {
  Start("2.3.15");
  StartLoad();
  Load(HexImage(20000));
  // Half of the large image's 240, plus the dot of the file name again; the flash halves from 160
  // to 80 likewise.
  EXPECT_EQ(Transfer().dots, 120 + 1);
  EXPECT_EQ(Flash().dots, 80);
}

TEST_F(SimHipotTest, BadDigitFailsTheLoadWith11) {
  Start("1.1.20");
  StartLoad();
  std::string image = HexImage(2000);
  // The first letter past the hex digits, placed in the third chunk, which carries digits 900 to
  // 1349.
  image[1000] = 'G';
  const std::string replies = Load(image);
  EXPECT_TRUE(ReplyContains(replies, kHipotLoadFailed)) << replies;
  // A failed load leaves nothing behind, not even the good digits before the bad one.
  EXPECT_EQ(m_tester->State().hipotDigits, 0u);
}

TEST_F(SimHipotTest, LoadErrorFaultAnswersTheChunkWithThatDigit) {
  Start("1.1.20", sim::Faults{.hipotLoadErrorAt = 1000});
  StartLoad();
  const std::string image = HexImage(2000);
  // Two full chunks, digits 0 to 899, stop short of digit 1000 and must pass; the third one
  // contains it.
  EXPECT_FALSE(ReplyContains(Load(image.substr(0, 900)), kHipotLoadFailed));
  EXPECT_TRUE(ReplyContains(Load(image.substr(900, 450)), kHipotLoadFailed));
}

TEST_F(SimHipotTest, CrashDropsToTheMonitorDuringTheCopy) {
  Start("1.1.20", sim::Faults{.hipotCrash = true});
  StartLoad();
  Load(HexImage(63664));
  const Phase transfer = Transfer();
  EXPECT_TRUE(ReplyContains(transfer.text, kMonitorPrompt)) << transfer.text;
  // The copy must not also claim success, as the Hipot stage reads both texts from the same
  // replies.
  EXPECT_FALSE(ReplyContains(transfer.text, kHipotSuccessful)) << transfer.text;
  EXPECT_EQ(m_tester->State().console, sim::Console::Monitor);
}

TEST_F(SimHipotTest, CopyThatNeverSucceedsSaysSo) {
  Start("1.1.20", sim::Faults{.hipotNoSuccess = true});
  StartLoad();
  Load(HexImage(63664));
  const Phase transfer = Transfer();
  EXPECT_GT(transfer.dots, 1);
  EXPECT_FALSE(ReplyContains(transfer.text, kHipotSuccessful)) << transfer.text;
  EXPECT_EQ(Flash().dots, 0);  // nothing to flash
  // The version moves on only with a completed flash; after the good run it is 1.1.21.
  EXPECT_EQ(m_tester->State().hipotVersion, "1.1.20");
}

// --- Faults that show on any exchange.

TEST_F(SimTesterTest, SilentTesterAnswersNothing) {
  Start(*sim::FindProfile("silent"));
  const auto start = m_clock.Now();
  // No pause is asked for here, so all the time that passes belongs to the read.
  EXPECT_EQ(Exchange(kLineFeedEtx, 0ms), "");
  EXPECT_EQ(m_clock.Now() - start, 1000ms);  // the whole interactive wait
  EXPECT_EQ(Exchange(kInfo, 250ms), "");
  EXPECT_FALSE(m_tester->NextOutputTime());
}

TEST_F(SimTesterTest, BootPromptThatNeverComesOutlastsTheTwentyRetries) {
  sim::Options options = *sim::FindProfile("noboot");
  // The profile's fault is kept and only the starting console replaced, so that the reset is given
  // at the monitor.
  options.start = sim::StartConsole::Monitor;
  Start(options);
  Exchange(kWakeUp, 100ms);
  m_link.SendText(kReset);
  platform::Sleep(500ms);
  std::string replies = Exchange(kInterrupt, 250ms);
  // The replies are joined, so a prompt split over two reads is still found.
  for (int retry = 0; retry < 20; ++retry) replies += Exchange("", 100ms);
  EXPECT_FALSE(ReplyContains(replies, kBootPrompt)) << replies;
  EXPECT_TRUE(ReplyContains(replies, kMonitorPrompt)) << replies;  // the application came up instead
}

TEST_F(SimTesterTest, NoiseAndNulsInRepliesLeaveTheirTextInPlace) {
  sim::Options options;
  options.start = sim::StartConsole::Monitor;
  options.faults.garbage = true;
  options.faults.nulAfterPrompt = true;
  Start(options);
  const std::string reply = Exchange(kLineFeed, 10ms);
  // Eight bytes in all: one of noise, the six of the prompt and the NUL after it.
  EXPECT_EQ(reply.size(), std::string("\r\nMon>").size() + 2) << reply;
  // char may be signed, and a byte from 0x80 up would then be negative.
  EXPECT_GE(static_cast<unsigned char>(reply[0]), 0x80u);  // noise, not text
  // The length is given because a string built from a plain literal would end at the NUL.
  EXPECT_EQ(reply.substr(1), std::string("\r\nMon>\0", 7));
  EXPECT_TRUE(ReplyContains(reply, kMonitorPrompt));
}

TEST_F(SimTesterTest, CableComingOffDisconnectsTheLine) {
  sim::Options options;
  options.faults.disconnectAfterBytes = 3;
  Start(options);
  EXPECT_TRUE(m_link.SendText("\n\x03"));
  // The tester has two bytes by now, so the third still arrives and the fourth is lost. The send
  // reports success all the same; only the next one fails.
  EXPECT_TRUE(m_link.SendText("\n\n"));  // its first byte is the last to arrive
  EXPECT_FALSE(m_link.SendText("\n"));
  std::string reply;
  EXPECT_FALSE(m_link.ReadReply(reply));
  EXPECT_EQ(m_tester->ReceivedBytes(), "\n\x03\n");
  EXPECT_EQ(m_tester->State().console, sim::Console::Unplugged);
}

TEST(SimProfilesTest, PreparedTestersAreWhatTheirNamesSay) {
  ASSERT_FALSE(sim::Profiles().empty());
  EXPECT_EQ(sim::Profiles().front().name, "demo");
  EXPECT_FALSE(sim::FindProfile("no-such-tester"));
  const struct {
    const char* name;
    std::string firmware, bootLoader, hipot;
    bool image;
  } cases[] = {
      {"demo", "2.20.300", "1.0.12", "", true},        {"uptodate", "2.21.369", "1.0.14", "", true},
      {"hipot", "2.20.300", "1.0.12", "1.1.20", true}, {"noimage", "2.20.300", "1.0.12", "", false},
      {"badserial", "2.20.300", "1.0.12", "", true},   {"bell", "2.20.300", "1.0.14", "", true},
  };
  for (const auto& c : cases) {
    const std::optional<sim::Options> options = sim::FindProfile(c.name);
    // Has to stop the test, as the lines below dereference the result.
    ASSERT_TRUE(options) << c.name;
    EXPECT_EQ(options->identity.firmwareVersion, c.firmware) << c.name;
    EXPECT_EQ(options->identity.bootLoaderVersion, c.bootLoader) << c.name;
    EXPECT_EQ(options->identity.hipotVersion, c.hipot) << c.name;
    EXPECT_EQ(options->identity.imagePresent, c.image) << c.name;
  }
  EXPECT_EQ(sim::FindProfile("demo")->identity.serialNumber.size(), 9u);  // within the package's nine-character mask
  // In the table this tester equals "demo"; the overlong serial number is what sets it apart.
  EXPECT_GT(sim::FindProfile("badserial")->identity.serialNumber.size(), 9u);
  EXPECT_NE(sim::FindProfile("bell")->faults.bellAtRecord, 0u);
}

}  // namespace
