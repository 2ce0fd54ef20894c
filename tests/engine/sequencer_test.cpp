// The upgrade sequencer on the scripted line: the way into the boot loader,
// the boot loader offer and consent, and the stages it starts.
#include <gtest/gtest.h>

#include <climits>

#include "engine/sequencer.h"
#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;

namespace {

using Entries = std::vector<std::string>;

// Two lines, so two chunks: they go out as "S0MAIN\r" and "S9\r", without their line feeds, while
// the job's nSize still counts the line feeds.
const std::string kShortMainImage = "S0MAIN\r\nS9\r\n";
// The final \x1A has no line end after it and goes out as a chunk of its own, so this image also
// takes two writes, each followed by a read that a scripted test has to supply.
const std::string kShortBootImage = "S0BOOT\r\n\x1A";

// Fixture with both images in place and the link already open. Tests queue the tester's replies in
// the order the sequencer reads them: first the answer to the wake-up, then the one to the \x03
// that asks for the boot loader prompt. Reads beyond the queue come back empty.
class SequencerTest : public testing::Test {
 protected:
  void SetUp() override {
    m_rig.SetImages({{res::IDR_MAIN_IMAGE, kShortMainImage}, {res::IDR_BOOT_IMAGE, kShortBootImage}});
    ASSERT_TRUE(m_rig.OpenLink());
    // With a package build of 0 no boot loader update is offered, whatever the greeting says. A
    // test that wants the offer sets its own build after this.
    m_rig.app.m_nPkgBootBuild = 0;
  }

  // The first `count` entries of the transcript.
  Entries Head(std::size_t count) const {
    Entries entries = m_rig.StageTranscript();
    // Cut down only, never grown: a transcript that is too short must fail the comparison at its
    // real length instead of being padded with empty entries.
    entries.resize(std::min(count, entries.size()));
    return entries;
  }

  // One retry is two transcript entries, the wait and the read, so 20 retries make 40 entries.
  static Entries Retries(int count, const std::string& reply = "") {
    Entries retries;
    for (int i = 0; i < count; ++i) {
      retries.push_back("sleep 100");
      retries.push_back("read " + reply);
    }
    return retries;
  }

  static Entries Join(std::initializer_list<Entries> parts) {
    Entries all;
    for (const Entries& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  zqtest::UpgradeRig m_rig;
};

// A tester that says it installs once the main image's end record is in,
// and then reports the packaged version.
void InstallsAfterTheEndRecord(zqtest::FakeLine& line, const std::string& bytes) {
  // The comparison is with the end record as written, without its line feed. The 1500 ms lie
  // within the 2000 ms that the install wait sleeps before its first poll. Tying the text to this
  // write spares the test from scripting the empty reads after the chunks.
  if (bytes == "S9\r") line.Feed("Programming...\r\n", std::chrono::milliseconds(1500));
  zqtest::AnswerAsUpgradedTester(line, bytes);
}

// Only an answer with the boot loader prompt leads to "exit" and the short wait. The monitor
// prompt and silence both lead to "reset" and 500 ms. After that the two ways are the same.
TEST_F(SequencerTest, TheWakeUpAnswerDecidesBetweenExitAndReset) {
  const struct {
    const char* answer;
    Entries afterIt;
  } cases[] = {
      {"\r\nboot>", {"send exit\\n", "sleep 100"}},
      {"\r\nMon>", {"send reset\\r", "sleep 500"}},
      {"", {"send reset\\r", "sleep 500"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // A rig for each case keeps unread replies and the transcript of one case out of the next.
    zqtest::UpgradeRig rig;
    rig.SetImages({{res::IDR_MAIN_IMAGE, kShortMainImage}});
    ASSERT_TRUE(rig.OpenLink());
    rig.line.QueueRead(c.answer);
    // The answer to \x03. The prompt is there on the first read, so no retries appear in the
    // expected transcript.
    rig.line.QueueRead("\r\nboot>");
    rig.respond = InstallsAfterTheEndRecord;
    rig.ShowUpgradePage();
    EXPECT_EQ(rig.Status(), LoadString(res::IDS_COPYING_FIRMWARE));
    EXPECT_EQ(rig.line.Timeouts().readFirstByteWait, Duration::zero());  // streaming from here on
    ASSERT_TRUE(rig.WaitForIdle());
    Entries transcript = rig.transcript.Entries();
    // Ten entries are the whole way in: three for the wake-up, two for the exit or reset, five
    // from \x03 to the wait after "flash". What the stage itself does is left to the checks below.
    transcript.resize(std::min<std::size_t>(transcript.size(), 10));
    EXPECT_EQ(transcript, Join({{"send \\n\\n", "sleep 100", "read " + zqtest::Escaped(c.answer)},
                                c.afterIt,
                                {"send \\x03\\n", "sleep 250", "read \\r\\nboot>", "send flash\\r", "sleep 500"}}));
    EXPECT_NE(rig.line.AllWritten().find("flash\rS0MAIN\rS9\r"), std::string::npos);
    EXPECT_EQ(rig.Status(), "Firmware update complete. ");
  }
}

// The last retry still counts. The queue holds one reply for the wake-up, one for \x03, 19 empty
// retries and then the prompt, which is retry 20.
TEST_F(SequencerTest, ThePromptIsAcceptedOnTheTwentiethRetry) {
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("");
  for (int i = 0; i < 19; ++i) m_rig.line.QueueRead("");
  m_rig.line.QueueRead("boot>");
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_EQ(
      Head(6 + 40 + 2 + 2),
      Join({{"send \\n\\n", "sleep 100", "read ", "send reset\\r", "sleep 500", "send \\x03\\n", "sleep 250", "read "},
            Retries(19),
            Retries(1, "boot>"),
            {"send flash\\r", "sleep 500"}}));
}

// Nothing is queued, so every read is empty and the 20 retries run out. The whole transcript is
// compared, not just its head, which proves that "flash" was never sent.
TEST_F(SequencerTest, WithoutThePromptTheUpgradeStopsBeforeAnyStage) {
  TransferJob.bFailed.store(true);  // left by an earlier stage: stays as it is
  m_rig.ShowUpgradePage();
  PumpPendingMessages();
  EXPECT_EQ(
      m_rig.StageTranscript(),
      Join({{"send \\n\\n", "sleep 100", "read ", "send reset\\r", "sleep 500", "send \\x03\\n", "sleep 250", "read "},
            Retries(20)}));
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade aborted");
  EXPECT_EQ(hWorkerThread, nullptr);
  EXPECT_TRUE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.ui.buttons.back(), 0u);  // no button but Cancel
  EXPECT_TRUE(m_rig.sheet.IsCancelEnabled());

  m_rig.sheet.PressButton(PSBTN_CANCEL);  // no worker: closes at once, without the box
  EXPECT_TRUE(m_rig.sheet.IsEnded());
  EXPECT_TRUE(m_rig.ui.boxes.empty());
}

// The normal case skips two dots after the marker: "Version 2.1.14" gives 14. No marker gives no
// value at all, which differs from 0, the result when the marker is there but no digits are. In
// "r.5 Version 7" the dot found is the one in "r.5", so the number read is 5.
TEST_F(SequencerTest, TheBootLoaderBuildIsTheThirdNumberAfterVersion) {
  const struct {
    const char* greeting;
    std::optional<int> build;
  } cases[] = {
      {"ZQ Boot Loader Version 1.0.12\r\nboot>", 12},
      {"Version 2.1.14", 14},
      {"Version 1.0. 7", 7},                    // leading blanks are skipped
      {"Version 1.0.-3", -3},                   // a sign is read
      {"Version 1.0.x", 0},                     // no digits
      {"Version 1.0.12345678901", 1234567890},  // at most ten characters
      {"Version 2.3\r\nboot>", 0},              // one dot: ten characters from the reply's start, "Version 2."
      {"r.5 Version 7", 5},                     // no dot after the marker: the second search starts at the beginning
      {"boot>", std::nullopt},
      {"version 1.0.12", std::nullopt},  // case matters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BootLoaderBuild(c.greeting), c.build) << c.greeting;
  }
  // Ten digits fit the length limit but exceed an int, so the result is clamped. The ten digits
  // 1234567890 in the table still fit and come back as they are.
  EXPECT_EQ(BootLoaderBuild("Version 1.0.9999999999"), INT_MAX);  // out of range: the nearest end
}

// The offer needs a build in the greeting that is lower than the package's, so equal builds are
// not offered. Build -3 becomes 4294967293 as unsigned and is therefore not lower than 14.
TEST_F(SequencerTest, AnOlderBootLoaderIsOfferedForUpdate) {
  const struct {
    const char* greeting;
    std::uint32_t packageBuild;
    bool offered;
  } cases[] = {
      {"Boot Loader Version 1.0.12\r\nboot>", 14, true},
      {"Boot Loader Version 1.0.12\r\nboot>", 12, false},
      {"Boot Loader Version 1.0.14\r\nboot>", 14, false},
      {"Boot Loader Version 1.0.15\r\nboot>", 14, false},
      {"Boot Loader Version 1.0.-3\r\nboot>", 14, false},  // compared unsigned: huge
      {"Boot Loader Version 1.0.12\r\nboot>", 0, false},   // no boot loader in the package: not read
      {"Boot Loader\r\nboot>", 14, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.greeting << " against " << c.packageBuild);
    zqtest::UpgradeRig rig;
    rig.SetImages({{res::IDR_MAIN_IMAGE, kShortMainImage}, {res::IDR_BOOT_IMAGE, kShortBootImage}});
    ASSERT_TRUE(rig.OpenLink());
    rig.page.followStages = false;
    rig.app.m_nPkgBootBuild = c.packageBuild;
    // Queued for every row, but used only where the box appears. The rows without an offer are
    // proved by the empty list of boxes.
    rig.ui.answers = {IDYES};
    rig.line.QueueRead("");
    rig.line.QueueRead(c.greeting);
    rig.ShowUpgradePage();
    if (c.offered) {
      ASSERT_EQ(rig.ui.boxes.size(), 1u);
      EXPECT_EQ(rig.ui.boxes[0].text, LoadString(res::IDS_CONSENT));
      EXPECT_EQ(rig.ui.boxes[0].type, MB_YESNO | MB_ICONWARNING);
      EXPECT_FALSE(rig.sheet.IsCancelEnabled());
      // The builds are spelled out, so this text fits only the one offered row, 12 against 14.
      // Another offered row with other builds would need its own text.
      EXPECT_EQ(rig.Status(), "Upgrading boot loader from build 12 to build 14.  Please do not interrupt.");
      EXPECT_TRUE(TransferJob.bBootLoader);
      EXPECT_EQ(TransferJob.nSize, kShortBootImage.size());
    } else {
      EXPECT_TRUE(rig.ui.boxes.empty());
      EXPECT_TRUE(rig.sheet.IsCancelEnabled());
      EXPECT_FALSE(TransferJob.bBootLoader);
      EXPECT_EQ(TransferJob.nSize, kShortMainImage.size());
    }
    ASSERT_TRUE(rig.WaitForIdle());
  }
}

// The answer ends the sheet at once, but the cancel flag is set only when the posted message is
// handled, hence the pump between the checks. No "flash" goes out, so the tester is never told to
// take an image.
TEST_F(SequencerTest, DecliningTheBootLoaderUpdateClosesTheWizard) {
  m_rig.app.m_nPkgBootBuild = 14;
  m_rig.ui.answers = {IDNO};
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("Version 1.0.12\r\nboot>");
  m_rig.ShowUpgradePage();
  EXPECT_TRUE(m_rig.sheet.IsEnded());
  EXPECT_EQ(m_rig.sheet.Result(), IDCANCEL);
  PumpPendingMessages();  // the posted Cancel press runs the pages' cancel handling
  EXPECT_TRUE(TransferJob.bCancel.load());
  EXPECT_EQ(hWorkerThread, nullptr);
  EXPECT_EQ(m_rig.line.AllWritten().find("flash\r"), std::string::npos);
  EXPECT_EQ(m_rig.ui.boxes.size(), 1u);  // no worker: no cancel box
}

// The offer rests on the builds alone, so it is made and accepted although the image is missing.
// The stage then still sends "flash" and runs with a size of 0.
TEST_F(SequencerTest, AMissingBootLoaderImageStreamsNothingAndGoesStraightToTheInstallWait) {
  m_rig.SetImages({{res::IDR_MAIN_IMAGE, kShortMainImage}});
  m_rig.page.followStages = false;
  m_rig.app.m_nPkgBootBuild = 14;
  m_rig.ui.answers = {IDYES};
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("Version 1.0.12\r\nboot>");
  m_rig.ShowUpgradePage();
  EXPECT_EQ(m_rig.Status(), "Bad bootloader resource.");
  EXPECT_EQ(TransferJob.nSize, 0u);
  ASSERT_TRUE(m_rig.WaitForIdle());
  const Entries transcript = m_rig.StageTranscript();
  const auto flash = std::find(transcript.begin(), transcript.end(), "send flash\\r");
  ASSERT_NE(flash, transcript.end());
  // The entry after "flash" is its 500 ms wait. With an image, the next one would be the first
  // chunk instead of this sleep.
  EXPECT_EQ(*(flash + 2), "sleep 2000");  // no chunk: the first install poll
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

TEST_F(SequencerTest, TheMainStageStartsWithAllFlagsClear) {
  // All three are set against a clean main stage. The job record is shared by all stages, so
  // leftovers like these would otherwise carry over into the new one.
  TransferJob.bCancel.store(true);
  TransferJob.bFailed.store(true);
  TransferJob.bBootLoader = true;
  // The prompt already answers the wake-up, so this run goes in by "exit". The second reply
  // answers \x03.
  m_rig.line.QueueRead("boot>");
  m_rig.line.QueueRead("boot>");
  m_rig.respond = InstallsAfterTheEndRecord;
  m_rig.ShowUpgradePage();
  EXPECT_FALSE(TransferJob.bBootLoader);
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_FALSE(TransferJob.bCancel.load());
  EXPECT_FALSE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
}

// An old boot loader: consent, boot loader stage, then the main stage, byte
// for byte and wait for wait.
TEST_F(SequencerTest, BootLoaderStageThenMainStage) {
  m_rig.app.m_nPkgBootBuild = 14;
  m_rig.ui.answers = {IDYES};
  // One reply for each of the 15 reads in the transcript below, the empty ones included. Leaving
  // one out would shift every later reply to the wrong read, for example the second greeting into
  // a chunk's reply.
  for (const char* reply : {"", "Boot Loader Version 1.0.12\r\nboot>",       // first entry
                            "", "",                                          // after the two chunks
                            "Boot Update Patch\r\n", "",                     // install wait: a poll
                            "Please Reset", "",                              // reads until nothing more
                            "boot>", "Boot Loader Version 1.0.14\r\nboot>",  // second entry
                            "", "",                                          // after the two chunks
                            "installing\r\n", "", ""}) {                     // install wait
    m_rig.line.QueueRead(reply);
  }
  m_rig.respond = zqtest::AnswerAsUpgradedTester;
  m_rig.ShowUpgradePage();
  // Cancel is locked from the consent on, while the boot loader is being replaced, and is back by
  // the end of the run.
  EXPECT_FALSE(m_rig.sheet.IsCancelEnabled());
  ASSERT_TRUE(m_rig.WaitForIdle());
  // Both ways in occur here: silence leads to "reset" on the first entry, and "boot>" to "exit" on
  // the second. In the boot loader stage the first text does not end the install wait. It polls
  // again and reads "Please Reset", and then the page enters the boot loader anew for the main
  // image.
  EXPECT_EQ(
      m_rig.StageTranscript(),
      (Entries{"send \\n\\n", "sleep 100", "read ", "send reset\\r", "sleep 500", "send \\x03\\n", "sleep 250",
               "read Boot Loader Version 1.0.12\\r\\nboot>", "send flash\\r", "sleep 500",
               // boot loader stage
               "send S0BOOT\\r", "read ", "send \\x1A", "read ", "sleep 2000", "read Boot Update Patch\\r\\n", "read ",
               "sleep 2000", "read Please Reset", "read ",
               // the page takes the link back
               "send \\x03\\n", "send \\n\\n", "sleep 100", "read boot>", "send exit\\n", "sleep 100", "send \\x03\\n",
               "sleep 250", "read Boot Loader Version 1.0.14\\r\\nboot>", "send flash\\r", "sleep 500",
               // main stage
               "send S0MAIN\\r", "read ", "send S9\\r", "read ", "sleep 2000", "read installing\\r\\n", "read ",
               "sleep 2000", "read "}));
  EXPECT_TRUE(m_rig.sheet.IsCancelEnabled());
  // At 0 no further offer can be made, in keeping with the single consent box checked next.
  EXPECT_EQ(m_rig.app.m_nPkgBootBuild, 0u);
  EXPECT_EQ(m_rig.ui.boxes.size(), 1u);
  // Only the boot loader stage hands over to another stage. The main stage ends the run with
  // "finished".
  EXPECT_EQ(std::count(m_rig.pageEvents.begin(), m_rig.pageEvents.end(), "next stage"), 1);
  EXPECT_EQ(m_rig.pageEvents.back(), "finished");
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
}

}  // namespace
