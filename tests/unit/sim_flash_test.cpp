// The simulated boot loader's flash: S-record reception, checksum bell,
// install and silence for the main image, the boot loader update.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/srecord.h"
#include "sim/tester.h"

namespace {

using namespace std::chrono_literals;

// The package header (version 2.21.369, mask "*********") and a second,
// empty S0 record, as the main image starts.
constexpr const char* kHeaderLines = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1\r\nS0030000FC\r\n";

// Makes `count` S3 records of 16 bytes at consecutive addresses, each filled with its own index:
// record 2 lies at 0x08004020 and holds sixteen bytes of 2. `text` overwrites the start of record
// 0 and must fit its 16 bytes, as the copy checks no bound; "Version 1.0.14" takes 14.
std::string DataRecords(int count, const std::string& text = {}) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    std::vector<std::uint8_t> data(16, static_cast<std::uint8_t>(i));
    if (i == 0) std::copy(text.begin(), text.end(), data.begin());
    lines += sim::srecord::Make('3', 0x08004000 + 16 * i, data) + "\r\n";
  }
  return lines;
}

// Strings at namespace scope are initialized in the order of their definition, so the end record
// has to stand before the image that appends it.
const std::string kEndRecord = sim::srecord::Make('7', 0x08004000, {}) + "\r\n";
// Two header records, 40 data records and the end record: the 43 that the install test expects as
// flashRecords.
const std::string kMainImage = kHeaderLines + DataRecords(40) + kEndRecord;
const std::string kBootLoaderImage =
    "S0030000FC\r\n" + DataRecords(20, "Version 1.0.14") + sim::srecord::Make('7', 0, {}) + "\r\n\x1A";

// The tester at its boot prompt, driven by hand on explicit time.
class SimFlashTest : public testing::Test {
 protected:
  // m_now is declared before m_tester, so it already has its value when the tester is built with
  // it.
  explicit SimFlashTest(sim::Options options = BootLoaderOptions()) : m_tester(options, m_now) {}

  static sim::Options BootLoaderOptions() {
    sim::Options options;
    options.start = sim::StartConsole::BootLoader;
    return options;
  }
  // Returns only what is due at this very moment, as the clock does not move here; later output
  // has to be fetched with Wait or UntilSilent.
  std::string Send(std::string_view bytes) {
    m_tester.Receive(bytes, m_now);
    return m_tester.TakeOutput(m_now);
  }
  std::string Wait(sim::Duration duration) {
    m_now += duration;
    return m_tester.TakeOutput(m_now);
  }
  // Streams an image as the program does: one line at a time, without its
  // line feed.
  std::string Stream(const std::string& image) {
    std::string replies;
    std::size_t start = 0;
    while (start < image.size()) {
      // A last line without a line feed gives npos, which min turns into the end of the image, so
      // the closing 0x1A of the boot loader image is sent too. The carriage return stays part of
      // its line.
      const std::size_t end = std::min(image.find('\n', start), image.size());
      replies += Send(std::string_view(image).substr(start, end - start));
      start = end + 1;
    }
    return replies;
  }
  // What the tester says until it falls silent (at most `limit` later).
  std::string UntilSilent(sim::Duration limit = 60s) {
    std::string said;
    const sim::TimePoint end = m_now + limit;
    // Jumps from one due output to the next instead of stepping through time. It ends when nothing
    // more is scheduled, or when the next output lies past the limit; the clock then stays at the
    // last output taken.
    while (const auto next = m_tester.NextOutputTime()) {
      if (*next > end) break;
      // Output may already be overdue; the clock must not run backwards to it.
      m_now = std::max(m_now, *next);
      said += m_tester.TakeOutput(m_now);
    }
    return said;
  }
  sim::TesterState State() const { return m_tester.State(); }

  sim::TimePoint m_now{};
  sim::Tester m_tester;
};

TEST_F(SimFlashTest, MainImageInstallsFallsSilentAndReportsTheVersionOfItsHeader) {
  Send("flash\r");
  EXPECT_FALSE(State().imagePresent);  // erased
  std::string said = Wait(500ms);
  said += Stream(kMainImage);
  EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
  // Sending takes no time on this clock, so the tester is caught right after the end record,
  // before any of the install has run.
  EXPECT_EQ(State().console, sim::Console::Installing);

  said = UntilSilent();
  EXPECT_NE(said.find("Mon>"), std::string::npos) << said;
  EXPECT_FALSE(m_tester.NextOutputTime());
  EXPECT_EQ(State().console, sim::Console::Monitor);
  EXPECT_EQ(State().firmwareVersion, "2.21.369");
  EXPECT_TRUE(State().imagePresent);
  EXPECT_EQ(State().flashRecords, 43u);

  // Stream leaves out the line feeds, so the tester can only have received the image without them.
  std::string withoutLineFeeds = kMainImage;
  std::erase(withoutLineFeeds, '\n');
  EXPECT_EQ(m_tester.LastFlashBytes(), withoutLineFeeds);
  EXPECT_NE(Send("info\n").find("FW_VERSION=2.21.369\r"), std::string::npos);
}

TEST_F(SimFlashTest, BadRecordsRingTheBellThenALineEndAndThePrompt) {
  const std::string good = sim::srecord::Make('3', 0x08004000, {1, 2, 3, 4});
  std::string badChecksum = good;
  // Changes the last checksum digit to one that surely differs: a 0 becomes 1, anything else
  // becomes 0.
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  // A wrong checksum, a record cut short by two characters, a record with characters that are no
  // hex digits, and a line that is no record at all.
  for (const std::string& bad :
       {badChecksum, good.substr(0, good.size() - 2), std::string("S3XY"), std::string("hello")}) {
    // The same tester serves every round; the bell of the round before has brought it back to its
    // boot prompt.
    Send("\r");
    Send("flash\r");
    Wait(500ms);
    Stream(std::string(kHeaderLines) + good + "\r\n");
    const std::string said = Send(bad + "\r");
    const std::size_t bell = said.find('\x07');
    // Has to stop the test: substr throws when it is given npos.
    ASSERT_NE(bell, std::string::npos) << bad;
    EXPECT_EQ(said.substr(bell), "\x07\r\nboot>") << bad;
    EXPECT_EQ(State().console, sim::Console::BootLoader);
    // The erase at "flash" is not undone by the failed download.
    EXPECT_FALSE(State().imagePresent);
  }
}

TEST_F(SimFlashTest, BootLoaderImageEndsWithItsEndOfFileByteAndAsksForAReset) {
  Send("flash\r");
  Wait(500ms);
  const std::string streamed = Stream(kBootLoaderImage);
  EXPECT_EQ(State().console, sim::Console::Installing) << streamed;

  // The patch reports over a few seconds; "Please Reset" comes last.
  const std::string early = Wait(2s);
  EXPECT_NE(early.find("Boot Update Patch"), std::string::npos) << early;
  EXPECT_EQ(early.find("Please Reset"), std::string::npos) << early;
  const std::string said = UntilSilent();
  EXPECT_NE(said.find("Please Reset"), std::string::npos) << said;
  EXPECT_EQ(State().console, sim::Console::WaitingForReset);
  EXPECT_EQ(State().bootLoaderVersion, "1.0.14");  // found in the image

  // It takes nothing but a reset; then it greets with its new version and
  // holds no image.
  EXPECT_EQ(Send("\x03\n\n\n"), "");
  Send("reset\r");
  // The greeting is collected over three calls, since each call hands over only the output of its
  // own moment and the version and the prompt may come in different ones.
  std::string greeting = Wait(500ms);
  greeting += Send("\x03\n");
  greeting += Wait(250ms);
  EXPECT_NE(greeting.find("Version 1.0.14"), std::string::npos) << greeting;
  EXPECT_NE(greeting.find("boot>"), std::string::npos) << greeting;
  Send("exit\n");
  EXPECT_NE(UntilSilent().find("No image present"), std::string::npos);
}

class SimCyclePowerTest : public SimFlashTest {
 protected:
  // Options is static because it is called before the base, and so the object, has been built.
  SimCyclePowerTest() : SimFlashTest(Options()) {}
  static sim::Options Options() {
    sim::Options options = BootLoaderOptions();
    options.identity.bootUpdateNeedsPowerCycle = true;
    // Differs from the 1.0.14 inside the streamed image, so the greeting after the power cycle
    // shows that this setting decides.
    options.identity.newBootLoaderVersion = "1.0.15";
    return options;
  }
};

TEST_F(SimCyclePowerTest, BootLoaderUpdateAsksForAPowerCycleUntilItComes) {
  Send("flash\r");
  Wait(500ms);
  Stream(kBootLoaderImage);
  std::string said = Wait(20s);
  EXPECT_NE(said.find("Please cycle power"), std::string::npos) << said;
  EXPECT_EQ(said.find("Please Reset"), std::string::npos) << said;
  EXPECT_NE(Wait(5s).find("Please cycle power"), std::string::npos);  // it keeps asking
  // A reset is no substitute for the power cycle: the tester goes on waiting.
  Send("reset\r");
  EXPECT_EQ(State().console, sim::Console::WaitingForPower);

  m_tester.PowerCycle(m_now);
  said = UntilSilent();
  EXPECT_NE(said.find("Version 1.0.15"), std::string::npos) << said;
  EXPECT_NE(said.find("Please Reset"), std::string::npos) << said;
  EXPECT_EQ(State().console, sim::Console::WaitingForReset);
}

// TEST_F builds its fixture without arguments, so each fault gets a small class of its own that
// hands its fault set to this one.
class SimFlashFaultTest : public SimFlashTest {
 protected:
  explicit SimFlashFaultTest(sim::Faults faults = {}) : SimFlashTest(WithFaults(faults)) {}
  static sim::Options WithFaults(sim::Faults faults) {
    sim::Options options = BootLoaderOptions();
    options.faults = faults;
    return options;
  }
};

class SimBellAtRecordTest : public SimFlashFaultTest {
 protected:
  SimBellAtRecordTest() : SimFlashFaultTest(sim::Faults{.bellAtRecord = 7}) {}
};

TEST_F(SimBellAtRecordTest, RingsAtThatLine) {
  Send("flash\r");
  Wait(500ms);
  std::string said;
  for (int line = 1; line <= 7; ++line) {
    EXPECT_EQ(said.find('\x07'), std::string::npos) << line;
    said += Send(sim::srecord::Make('3', 0x1000 + 16 * line, std::vector<std::uint8_t>(16, 0)) + "\r");
  }
  EXPECT_NE(said.find("\x07\r\nboot>"), std::string::npos) << said;
}

class SimNeverSilentTest : public SimFlashFaultTest {
 protected:
  SimNeverSilentTest() : SimFlashFaultTest(sim::Faults{.neverSilent = true}) {}
};

TEST_F(SimNeverSilentTest, KeepsTalkingAfterTheMainImage) {
  Send("flash\r");
  Wait(500ms);
  Stream(kMainImage);
  // Sixty polls of 2 s, and each must bring something.
  for (int second = 0; second < 120; second += 2) EXPECT_NE(Wait(2s), "") << second;
}

TEST(SimLineRateTest, PacesOutputAt260MicrosecondsAByteAndIsBusyWhileErasing) {
  sim::Options options;
  options.start = sim::StartConsole::BootLoader;
  options.lineRate = true;
  sim::TimePoint now{};
  sim::Tester tester(options, now);
  tester.Receive("flash\r", now);
  // The first byte takes 260 us to cross the line: ten bits at 38400 baud.
  EXPECT_EQ(tester.TakeOutput(now), "");
  EXPECT_EQ(tester.NextOutputTime(), now + 260us);
  EXPECT_EQ(tester.TakeOutput(now + 2600us), "flash\r\nEra");  // ten bytes
  EXPECT_EQ(tester.BusyUntil(now), now + options.timing.erase);
  // The end of the busy time is exclusive: at that exact moment the tester is free again.
  EXPECT_FALSE(tester.BusyUntil(now + options.timing.erase));
}

}  // namespace

// What the "Simulated tester" window does: the bell on the next record, and
// a cable that comes off and goes back on.
TEST_F(SimFlashTest, RingsTheBellOnTheNextRecordWhenAsked) {
  Send("flash\r");
  Wait(500ms);
  const auto record = [](int line) {
    return sim::srecord::Make('3', 0x1000 + 16 * line, std::vector<std::uint8_t>(16, 0)) + "\r";
  };
  // A first record without a bell shows that the next bell comes from the request and not from the
  // record's form.
  EXPECT_EQ(Send(record(1)).find('\x07'), std::string::npos);
  m_tester.RingBellOnNextRecord();
  EXPECT_NE(Send(record(2)).find("\x07\r\nboot>"), std::string::npos);
}

TEST_F(SimFlashTest, NothingCrossesAnUnpluggedCableUntilItIsPluggedInAgain) {
  m_tester.SetCableConnected(false, m_now);
  EXPECT_EQ(Send("\r"), "");
  // The second of waiting rules out an answer that is merely late.
  EXPECT_EQ(Wait(1s), "");
  EXPECT_FALSE(m_tester.NextOutputTime());
  m_tester.SetCableConnected(true, m_now);
  EXPECT_NE(Send("\r").find("boot>"), std::string::npos);
}
