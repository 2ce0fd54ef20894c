// The Hipot stage on the scripted line: the way to "ZQ>", the image choice,
// the stream with its failure marker, the transfer and flash phases, and how
// the upgrade page follows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/hipot.h"
#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using Entries = std::vector<std::string>;

const std::string kHipotOne = "1A2B";
const std::string kHipotOther = "3C4D";
const std::string kMainImage = "S0MAIN\r\nS9\r\n";

Entries Polls(int count, const std::string& pace, const std::string& reply) {
  Entries polls;
  for (int i = 0; i < count; ++i) {
    polls.push_back("sleep " + pace);
    polls.push_back("read " + reply);
  }
  return polls;
}

Entries Join(std::initializer_list<Entries> parts) {
  Entries all;
  for (const Entries& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

int Count(const Entries& entries, const std::string& entry) {
  return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
}

// The entries from the first one equal to `from` on.
Entries From(const Entries& entries, const std::string& from) {
  return {std::find(entries.begin(), entries.end(), from), entries.end()};
}

void QueueReads(zqtest::FakeLine& line, std::initializer_list<const char*> replies) {
  for (const char* reply : replies) line.QueueRead(std::string(reply));
}

class HipotTest : public testing::Test {
 protected:
  void SetUp() override {
    m_rig.SetImages(
        {{res::IDR_HIPOT_VARIANT1, kHipotOne}, {res::IDR_HIPOT_OTHER, kHipotOther}, {res::IDR_MAIN_IMAGE, kMainImage}});
  }

  // Runs the worker alone on `image`, up to its last message.
  void Stream(const std::string& image) {
    m_rig.page.followStages = false;
    m_rig.ShowIdlePage();
    m_rig.StartWorker(HipotTransferThread, image);
    ASSERT_TRUE(m_rig.WaitForWorker());
  }

  // The replies of the hand-over (two reads and the one after the note).
  void QueueHandOver() { QueueReads(m_rig.line, {"", "", ""}); }

  zqtest::UpgradeRig m_rig;
};

TEST_F(HipotTest, TheStageStartsFromTheMonitorAndLoadsTheImage) {
  ASSERT_TRUE(m_rig.OpenLink());
  m_rig.page.followStages = false;
  m_rig.app.m_hipot = {TRUE, 16};
  m_rig.app.m_nHipotVariant = 1;
  QueueReads(m_rig.line, {"\r\nMon>", "", "\r\nZQ>"});
  m_rig.ShowUpgradePage();
  EXPECT_EQ(m_rig.Status(), LoadString(res::IDS_HIPOT_UPGRADING));
  EXPECT_EQ(m_rig.line.Timeouts().readFirstByteWait, Duration::zero());
  ASSERT_TRUE(m_rig.WaitForIdle());
  const Entries transcript = m_rig.StageTranscript();
  EXPECT_EQ(Entries(transcript.begin(), transcript.begin() + 15),
            (Entries{"send \\n\\n", "sleep 100", "read \\r\\nMon>", "send console\\n\\n", "sleep 100", "send bye\\n\\n",
                     "sleep 100", "read ", "sleep 100", "read \\r\\nZQ>", "send load -b -f Hipot.bin\\r", "sleep 500",
                     "send " + kHipotOne, "read ", "send \\x07"}));
}

TEST_F(HipotTest, WithoutTheMonitorPromptTheTesterIsInterruptedFirst) {
  ASSERT_TRUE(m_rig.OpenLink());
  m_rig.page.followStages = false;
  m_rig.app.m_hipot = {TRUE, 16};
  // Neither reply ends with a prompt: each is read on until the line is
  // quiet (the empty read). Then never "ZQ>": the stage goes on after 20 reads.
  QueueReads(m_rig.line, {"garbage", "", "still nothing", ""});
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  Entries expected = {"send \\n\\n",        "sleep 100", "read garbage",       "read ",
                      "send \\x03\\n",      "sleep 100", "read still nothing", "read ",
                      "send console\\n\\n", "sleep 100", "send bye\\n\\n"};
  const Entries retries = Polls(20, "100", "");
  expected.insert(expected.end(), retries.begin(), retries.end());
  expected.push_back("send load -b -f Hipot.bin\\r");
  const Entries transcript = m_rig.StageTranscript();
  EXPECT_EQ(Entries(transcript.begin(), transcript.begin() + expected.size()), expected);
}

TEST_F(HipotTest, TheVariantChoosesTheImage) {
  const struct {
    std::int32_t variant;
    const std::string& image;
  } cases[] = {{1, kHipotOne}, {2, kHipotOther}, {0, kHipotOther}, {7, kHipotOther}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    zqtest::UpgradeRig rig;
    rig.SetImages({{res::IDR_HIPOT_VARIANT1, kHipotOne}, {res::IDR_HIPOT_OTHER, kHipotOther}});
    ASSERT_TRUE(rig.OpenLink());
    rig.page.followStages = false;
    rig.app.m_hipot = {TRUE, 16};
    rig.app.m_nHipotVariant = c.variant;
    rig.ShowUpgradePage();
    ASSERT_TRUE(rig.WaitForIdle());
    const std::string written = rig.line.AllWritten();
    EXPECT_NE(written.find("load -b -f Hipot.bin\r" + c.image + "\x07"), std::string::npos);
  }
}

TEST_F(HipotTest, AMissingImageIsReportedAndNothingIsStreamed) {
  m_rig.SetImages({{res::IDR_HIPOT_VARIANT1, kHipotOne}});
  ASSERT_TRUE(m_rig.OpenLink());
  m_rig.page.followStages = false;
  m_rig.app.m_hipot = {TRUE, 16};
  m_rig.app.m_nHipotVariant = 2;
  m_rig.ShowUpgradePage();
  EXPECT_EQ(m_rig.Status(), "Invalid HIPOT upgrade resource.");
  EXPECT_EQ(TransferJob.nSize, 0u);
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_NE(m_rig.line.AllWritten().find("load -b -f Hipot.bin\r\x07\n"), std::string::npos);
}

TEST_F(HipotTest, ImagesGoOutInChunksOf450) {
  const struct {
    std::size_t size;
    std::size_t fullChunks, last;
  } cases[] = {{63664, 141, 214}, {96896, 215, 146}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    zqtest::UpgradeRig rig;
    rig.page.followStages = false;
    rig.ShowIdlePage();
    rig.StartWorker(HipotTransferThread, std::string(c.size, 'F'));
    ASSERT_TRUE(rig.WaitForWorker());
    std::vector<std::size_t> expected(c.fullChunks, 450);
    expected.push_back(c.last);
    std::vector<std::size_t> sizes = rig.WriteSizes();
    sizes.resize(expected.size());
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(rig.line.Writes()[expected.size()].bytes, "\x07");  // then the hand-over
  }
}

TEST_F(HipotTest, ProgressFactors) {
  EXPECT_EQ(HipotTransferFactor(63664), 265u);
  EXPECT_EQ(HipotTransferFactor(20000), 166u);
  EXPECT_EQ(HipotTransferFactor(32768), 136u);
  EXPECT_EQ(HipotFlashFactor(63664, 16), 397u);
  EXPECT_EQ(HipotFlashFactor(63664, 15), 795u);
  EXPECT_EQ(HipotFlashFactor(63664, -1), 397u);  // compared as unsigned
}

TEST_F(HipotTest, ASuccessfulTransferIsFlashedAndHandsOverToTheMainStage) {
  m_rig.app.m_hipot = {FALSE, 16};      // the worker reads the build only
  const std::string image(20000, 'F');  // 45 chunks: 44 of 450 and one of 200
  for (int i = 0; i < 45; ++i) m_rig.line.QueueRead("");
  QueueReads(m_rig.line, {"", "", ""});
  QueueReads(m_rig.line, {"", "..", "...copy successful\r\n", "", "..", "", ".\r\nflashed\r\nZQ>"});
  Stream(image);
  EXPECT_EQ(From(m_rig.StageTranscript(), "send \\x07"),
            Join({{"send \\x07", "send \\n", "sleep 250", "read ", "send \\n", "sleep 250", "read ", "sleep 250",
                   "read ", "send hipot xfer Hipot.bin status\\n"},
                  Polls(1, "2000", ""),
                  Polls(1, "2000", ".."),
                  Polls(1, "2000", "...copy successful\\r\\n"),
                  Polls(1, "2000", ""),
                  {"send \\n", "send hipot flash status\\n"},
                  Polls(1, "400", ".."),
                  Polls(1, "400", ""),  // a pause: the flash goes on to its prompt
                  Polls(1, "400", ".\\r\\nflashed\\r\\nZQ>"),
                  {"send \\n", "send exit\\n"}}));
  const Entries events = From(m_rig.pageEvents, "progress 0 0");
  EXPECT_EQ(events, (Entries{"progress 0 0", "installing", "progress 0 127", "log \\nStarting hipot xfer\\n",
                             "progress 332 0", "log ..", "progress 830 0", "log ...copy successful\\r\\n",
                             "progress 20000 128", "log \\nStarting hipot flash\\n", "progress 250 0", "log ..",
                             "progress 250 0", "log ", "progress 375 0", "log .\\r\\nflashed\\r\\nZQ>", "next stage"}));
  EXPECT_FALSE(TransferJob.bFailed.load());
  EXPECT_FALSE(TransferJob.bCancel.load());
}

TEST_F(HipotTest, TheTransferPhaseEndsByItsEmptyPolls) {
  const struct {
    const char* name;
    std::vector<const char*> replies;
    int polls;
  } cases[] = {
      {"three empty polls, one dot, one empty poll", {"", "", "", ".", ""}, 5},
      {"empty polls count even with replies between", {"", "x", "", "y", "", ""}, 6},
      {"several dots, then one empty poll", {"...", ""}, 2},
      {"one dot is not yet progress", {".", "", "", "", ""}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    rig.page.followStages = false;
    rig.ShowIdlePage();
    rig.line.QueueRead("");  // after the one chunk
    for (int i = 0; i < 3; ++i) rig.line.QueueRead("");
    for (const char* reply : c.replies) rig.line.QueueRead(std::string(reply));
    rig.line.QueueRead("never read");
    rig.StartWorker(HipotTransferThread, "0123");
    ASSERT_TRUE(rig.WaitForWorker());
    const Entries after = From(rig.transcript.Entries(), "send hipot xfer Hipot.bin status\\n");
    EXPECT_EQ(Count(after, "sleep 2000"), c.polls);
    // No "successful": no flash, both flags, and still the main stage.
    EXPECT_EQ(Count(after, "send hipot flash status\\n"), 0);
    EXPECT_TRUE(TransferJob.bFailed.load());
    EXPECT_TRUE(TransferJob.bCancel.load());
    EXPECT_EQ(rig.pageEvents.back(), "next stage");
  }
}

TEST_F(HipotTest, ACrashToTheMonitorIsShownAndTheFlashStillRuns) {
  QueueReads(m_rig.line, {"", "", "", "", ".....successful\r\nMon>", ""});
  Stream("0123");
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 4 129"), 1);
  EXPECT_EQ(Count(m_rig.StageTranscript(), "send hipot flash status\\n"), 1);
  EXPECT_TRUE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

TEST_F(HipotTest, TheLoadFailureMarkerEndsTheStageWithoutTheMainStage) {
  const std::string image(900, 'F');
  QueueReads(m_rig.line, {"", "11: bad record\r\n"});  // in the reply to the last chunk
  Stream(image);
  EXPECT_EQ(m_rig.WriteSizes(), (std::vector<std::size_t>{450, 450}));
  // The stage's end with the failure status, and its reason in the log.
  EXPECT_THAT(From(m_rig.pageEvents, "progress 900 0"),
              ElementsAre("progress 900 0", "log 11: bad record\\r\\n", "progress 0 119",
                          HasSubstr("The Hipot stage failed: the Tester reported \"11: bad record\" while it loaded "
                                    "the image. Its firmware is unchanged; the Hipot CPU still runs")));
  EXPECT_EQ(m_rig.page.GetEndState(), CUpgradePg::EndState::Failed);
  EXPECT_EQ(m_rig.page.m_ctlProgress.GetState(), PBST_ERROR);
  EXPECT_EQ(m_rig.page.m_ctlProgress.GetPos(), 900);  // where the stream stopped, not 0
  EXPECT_EQ(m_rig.Status(), LoadString(res::IDS_UPGRADE_FAILED));
  EXPECT_TRUE(TransferJob.bFailed.load());
}

// The bell that ends the load may bring the tester's verdict on it: a load
// failure then fails the stage as one during the stream does.
TEST_F(HipotTest, ALoadFailureReportedWhenTheBellEndsTheLoadFailsTheStage) {
  for (const int read : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "in hand-over read " << read);
    zqtest::UpgradeRig rig;
    rig.page.followStages = false;
    rig.ShowIdlePage();
    rig.line.QueueRead("");  // after the one chunk
    for (int i = 0; i < 3; ++i) rig.line.QueueRead(i == read ? "\r\n11: odd number of digits\r\nZQ>" : "");
    rig.StartWorker(HipotTransferThread, "012");
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_EQ(rig.line.AllWritten().find("hipot xfer"), std::string::npos);
    EXPECT_TRUE(TransferJob.bFailed.load());
    EXPECT_EQ(Count(rig.pageEvents, "progress 0 " + std::to_string(res::IDS_UPGRADE_FAILED)), 1);
    EXPECT_THAT(rig.pageEvents.back(), HasSubstr("the Tester reported \"11: odd number of digits\" while it loaded"));
    EXPECT_EQ(Count(rig.pageEvents, "next stage"), 0);
    EXPECT_NE(rig.Log().find("11: odd number of digits"), std::string::npos);
  }
}

// The flash runs until the console prompt is back, through the pauses between
// its dots (only ten quiet seconds end a flash without a prompt), and what
// it prints is judged: an error fails the stage, and the main stage still
// follows (as after a failed copy).
TEST_F(HipotTest, TheFlashIsReadToItsPromptAndJudged) {
  const struct {
    const char* name;
    std::vector<std::string> replies;  // to the flash polls, then silence
    int polls;
    bool failed;
  } cases[] = {
      {"pauses between the dots", {"\r\nZQ>", "", ".", "", "", "..", "\r\nHipot flash complete\r\nZQ>"}, 7, false},
      {"no prompt: ten quiet seconds end it", {"..."}, 1 + 25, false},
      {"an error", {"..\r\n11: flash verify failed\r\nZQ>"}, 1, true},
      {"a fall to the monitor", {"..\r\nHipot CPU not responding\r\nMon>"}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    rig.page.followStages = false;
    rig.ShowIdlePage();
    QueueReads(rig.line, {"", "", "", "", "...successful", ""});
    for (const std::string& reply : c.replies) rig.line.QueueRead(reply);
    rig.StartWorker(HipotTransferThread, "0123");
    ASSERT_TRUE(rig.WaitForWorker());
    const Entries after = From(rig.transcript.Entries(), "send hipot flash status\\n");
    EXPECT_EQ(Count(after, "sleep 400"), c.polls);
    EXPECT_EQ(TransferJob.bFailed.load(), c.failed);
    const std::string note = LoadString(res::IDS_HIPOT_FLASH_FAILED);
    EXPECT_EQ(rig.Log().find(note.substr(1, note.size() - 2)) != std::string::npos, c.failed);
    EXPECT_EQ(rig.pageEvents.back(), "next stage");
  }
}

TEST_F(HipotTest, CancelStopsTheStreamButNotTheTransferOrTheFlash) {
  {
    zqtest::UpgradeRig rig;
    rig.page.followStages = false;
    rig.ShowIdlePage();
    rig.respond = [](zqtest::FakeLine&, const std::string&) { TransferJob.bCancel.store(true); };
    rig.StartWorker(HipotTransferThread, std::string(1000, 'F'));
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_EQ(rig.WriteSizes(), (std::vector<std::size_t>{450}));
    EXPECT_THAT(rig.pageEvents,
                ElementsAre("progress 0 119", HasSubstr("The Hipot stage was cancelled after 0 % of its image.")));
  }
  for (const char* command : {"hipot xfer Hipot.bin status\n", "hipot flash status\n"}) {
    SCOPED_TRACE(command);
    zqtest::UpgradeRig rig;
    rig.page.followStages = false;
    rig.ShowIdlePage();
    rig.respond = [command](zqtest::FakeLine&, const std::string& bytes) {
      if (bytes == command) TransferJob.bCancel.store(true);
    };
    QueueReads(rig.line, {"", "", "", "", "...successful", "", "..\r\nZQ>"});
    rig.StartWorker(HipotTransferThread, "0123");
    ASSERT_TRUE(rig.WaitForWorker());
    const Entries transcript = rig.transcript.Entries();
    EXPECT_EQ(Count(transcript, "send hipot flash status\\n"), 1);
    EXPECT_EQ(Count(transcript, "sleep 400"), 1);
    EXPECT_EQ(rig.pageEvents.back(), "next stage");
  }
}

TEST_F(HipotTest, AnUnpluggedTesterFailsTheStream) {
  m_rig.respond = [](zqtest::FakeLine& line, const std::string&) { line.Disconnect(); };
  Stream(std::string(1000, 'F'));
  EXPECT_EQ(m_rig.WriteSizes(), (std::vector<std::size_t>{450}));
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 119"), 1);
  EXPECT_THAT(m_rig.pageEvents.back(), HasSubstr("failed: the connection to the Tester was lost after 45 %"));
  EXPECT_TRUE(TransferJob.bFailed.load());
}

// The whole run on a tester whose Hipot CPU takes the image only the second
// time: the first run ends in the failure state although the main stage
// succeeds; Back and Next run the Hipot stage again, from a clean record.
TEST_F(HipotTest, AFailedHipotStageFailsTheRunAndBackAndNextRunItAgain) {
  ASSERT_TRUE(m_rig.OpenLink());
  m_rig.app.m_hipot = {TRUE, 16};
  m_rig.app.m_nPkgBootBuild = 14;  // the Hipot stage rules out a boot loader update
  const auto queueRun = [this](const char* transferReply) {
    QueueReads(m_rig.line, {"Mon>", "ZQ>",        // to the application console
                            "",                   // after the chunk
                            "", "", "",           // hand-over
                            transferReply, ""});  // transfer
    if (std::string(transferReply).find("successful") != std::string::npos) {
      QueueReads(m_rig.line, {".\r\nZQ>"});  // flash
    }
    QueueReads(m_rig.line, {"Boot Loader Version 1.0.12\r\nboot>", "boot>",  // main stage entry
                            "", "",                                          // after the chunks
                            "Programming...\r\n", "", ""});                  // installed
  };
  queueRun("..no answer from the Hipot CPU");
  m_rig.respond = zqtest::AnswerAsUpgradedTester;
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_TRUE(m_rig.ui.boxes.empty());                  // no boot loader offer after a Hipot stage
  EXPECT_FALSE(TransferJob.bFailed.load());             // the main stage itself went well...
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade error");  // ...but the run failed
  EXPECT_EQ(m_rig.Info(), LoadString(res::IDS_UPGRADE_FAILED));
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_BACK);
  EXPECT_EQ(m_rig.ui.beeps.back(), MB_ICONEXCLAMATION);

  m_rig.ClearRecords();
  queueRun("..copy successful");
  m_rig.BackAndNext();
  EXPECT_FALSE(TransferJob.bFailed.load());  // cleared before the worker starts
  EXPECT_FALSE(TransferJob.bCancel.load());
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_NE(m_rig.line.AllWritten().find("load -b -f Hipot.bin\r" + kHipotOther), std::string::npos);
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
}

}  // namespace
