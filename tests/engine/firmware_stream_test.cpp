// The firmware stream worker on the scripted line: chunks, the boot loader's
// bell, the install wait, a line that dies, and the end of the stage.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/firmware_stream.h"
#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;

namespace {

using Entries = std::vector<std::string>;

class FirmwareStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    m_rig.page.followStages = false;
    m_rig.ShowIdlePage();
  }

  // Runs the worker on `image` to its end.
  void Stream(const std::string& image, bool bootLoader = false) {
    m_rig.StartWorker(FirmwareStreamWorker, image, bootLoader);
    ASSERT_TRUE(m_rig.WaitForWorker());
  }

  // `count` polls of the install wait at `pace` that read `reply`.
  static Entries Polls(int count, const std::string& pace, const std::string& reply) {
    Entries polls;
    for (int i = 0; i < count; ++i) {
      polls.push_back("sleep " + pace);
      polls.push_back("read " + reply);
    }
    return polls;
  }

  static Entries Join(std::initializer_list<Entries> parts) {
    Entries all;
    for (const Entries& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  static int Count(const Entries& entries, const std::string& entry) {
    return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
  }

  void ExpectFailureShown() {
    EXPECT_TRUE(TransferJob.bFailed.load());
    EXPECT_TRUE(TransferJob.bCancel.load());
    EXPECT_EQ(m_rig.Status(), "Firmware upgrade error");
    EXPECT_EQ(m_rig.Info(), LoadString(res::IDS_UPGRADE_FAILED));
    EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_BACK);
  }

  zqtest::UpgradeRig m_rig;
};

TEST_F(FirmwareStreamTest, ChunksAreCutAtLineFeedsAndHoldAtMost450Bytes) {
  const struct {
    const char* name;
    std::string image;
    std::vector<std::size_t> writes;
    int installing;  // WM_UPG_INSTALLING before each chunk of the last 450 bytes
  } cases[] = {
      {"long line", std::string(1000, 'S') + "\r\n", {450, 450, 101}, 1},
      {"line of one chunk, its line feed alone", std::string(450, 'S') + "\nS9\r\n", {450, 3}, 2},
      {"image of at most 450 bytes", "S003\r\nS9\r\n", {5, 3}, 2},
      {"boot loader end-of-file byte", "S0\r\nS9\r\n\x1A", {3, 3, 1}, 3},
      {"empty image", "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_rig.ClearRecords();
    Stream(c.image);
    EXPECT_EQ(m_rig.WriteSizes(), c.writes);
    EXPECT_EQ(Count(m_rig.pageEvents, "installing"), c.installing);
    std::string withoutLineFeeds = c.image;
    std::erase(withoutLineFeeds, '\n');
    EXPECT_EQ(m_rig.line.AllWritten(), withoutLineFeeds);
    EXPECT_EQ(m_rig.pageEvents.back(), "finished");
    EXPECT_FALSE(TransferJob.bFailed.load());
  }
}

TEST_F(FirmwareStreamTest, ALongLineGoesOutAs450450And100) {
  Stream(std::string(1000, 'S') + "\n");
  EXPECT_EQ(m_rig.WriteSizes(), (std::vector<std::size_t>{450, 450, 100}));
}

TEST_F(FirmwareStreamTest, StreamThenInstallOutputThenSilenceEndsTheMainStage) {
  m_rig.respond = [](zqtest::FakeLine& line, const std::string& bytes) {
    line.Feed(bytes + "\n");
    if (bytes == "S9\r") line.Feed("Programming...\r\n", std::chrono::milliseconds(1500));
  };
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(m_rig.transcript.Entries(), (Entries{"send S1\\r", "read S1\\r\\n", "send S9\\r", "read S9\\r\\n",
                                                 "sleep 2000", "read Programming...\\r\\n", "sleep 2000", "read "}));
  EXPECT_EQ(m_rig.pageEvents, (Entries{"installing", "progress 4 0", "log S1\\r\\n", "installing", "progress 8 0",
                                       "log S9\\r\\n", "progress 0 0", "progress 0 0", "log Programming...\\r\\n",
                                       "progress 0 0", "log ", "progress 8 0", "finished"}));
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
  EXPECT_EQ(m_rig.Info(), LoadString(res::IDS_UPGRADED));
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
  EXPECT_EQ(m_rig.ui.beeps.back(), MB_OK);
}

// The port and the adapter hold the last lines for a while after the last
// write; the boot loader is silent while it takes them.
TEST_F(FirmwareStreamTest, SilenceBeforeTheTesterIsHeardInstallingDoesNotEndTheMainStage) {
  for (const char* reply : {"", "", "", "Image received\r\n", "Programming...\r\n", ""}) {
    m_rig.line.QueueRead(reply);
  }
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(m_rig.transcript.Entries(),
            (Entries{"send S1\\r", "read ", "send S9\\r", "read ", "sleep 2000", "read ", "sleep 2000",
                     "read Image received\\r\\n", "sleep 2000", "read Programming...\\r\\n", "sleep 2000", "read "}));
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
}

TEST_F(FirmwareStreamTest, ATesterThatSaysNothingAfterTheStreamIsPolled31Times) {
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(Count(m_rig.transcript.Entries(), "sleep 2000"), 31);
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
}

TEST_F(FirmwareStreamTest, ATesterThatNeverFallsSilentIsPolled31Times) {
  for (int i = 0; i < 40; ++i) m_rig.line.QueueRead("installing\r\n");
  Stream("");
  EXPECT_EQ(m_rig.transcript.Entries(), Polls(31, "2000", "installing\\r\\n"));
  // The estimate moves by a twentieth of the bytes sent (none here) each poll.
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 0"), 1 + 31 + 1);
}

TEST_F(FirmwareStreamTest, TheBellEndsTheStreamAndCutsTheReplyBeforeThePrompt) {
  const struct {
    const char* name;
    std::string reply;
    std::string logged;
  } cases[] = {
      {"prompt after the error", "S1 bad\x07\r\nboot>", "S1 bad\\r"},
      {"reply that begins with the prompt", "boot\x07>", "boot>"},
      {"bell alone", "\x07", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_rig.ClearRecords();
    m_rig.line.QueueRead(c.reply);
    m_rig.line.QueueRead("after the error\r\n");  // install wait: not logged
    m_rig.line.QueueRead("");
    Stream("S1\r\nS2\r\nS9\r\n");
    EXPECT_EQ(m_rig.transcript.Entries(),
              (Entries{"send S1\\r", "read " + zqtest::Escaped(c.reply), "sleep 500", "read after the error\\r\\n",
                       "sleep 500", "read ", "send \\n", "send exit\\n"}));
    EXPECT_EQ(m_rig.pageEvents,
              (Entries{"installing", "progress 4 0", "log " + c.logged, "progress 0 0", "progress 12 0", "finished"}));
    ExpectFailureShown();
    EXPECT_EQ(m_rig.ui.beeps.back(), MB_ICONEXCLAMATION);
  }
}

TEST_F(FirmwareStreamTest, ABellThatComesAfterTheLastChunkStillFailsTheStage) {
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("S9 bad\x07\r\nboot>");
  m_rig.line.QueueRead("Unknown command\r\n");  // not logged any more
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(m_rig.transcript.Entries(),
            (Entries{"send S1\\r", "read ", "send S9\\r", "read ", "sleep 2000", "read S9 bad\\x07\\r\\nboot>",
                     "sleep 500", "read Unknown command\\r\\n", "sleep 500", "read ", "send \\n", "send exit\\n"}));
  EXPECT_EQ(m_rig.pageEvents,
            (Entries{"installing", "installing", "progress 0 0", "log S9 bad\\r", "progress 8 0", "finished"}));
  ExpectFailureShown();
}

TEST_F(FirmwareStreamTest, CancelStopsAfterTheChunkInProgressAndWaitsAtTheFastPace) {
  m_rig.respond = [](zqtest::FakeLine& line, const std::string& bytes) {
    if (bytes == "S2\r") TransferJob.bCancel.store(true);
    line.Feed("ok\r\n");
  };
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("still installing\r\n");
  m_rig.line.QueueRead("");
  Stream("S1\r\nS2\r\nS3\r\nS9\r\n");
  EXPECT_EQ(m_rig.transcript.Entries(), (Entries{"send S1\\r", "read ", "send S2\\r", "read ", "sleep 500",
                                                 "read still installing\\r\\n", "sleep 500", "read "}));
  EXPECT_EQ(Count(m_rig.pageEvents, "log still installing\\r\\n"), 1);  // a cancel keeps the log going
  EXPECT_FALSE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade aborted");
  EXPECT_EQ(m_rig.Info(), "");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
  EXPECT_EQ(m_rig.ui.beeps.back(), MB_ICONEXCLAMATION);
}

TEST_F(FirmwareStreamTest, BootLoaderStageEndsAtPleaseResetAndLogsOnlyWhatCameBefore) {
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("Boot Update Patch 1\r\n");
  m_rig.line.QueueRead("patched\r\nPlease Reset\r\n");
  Stream("", true);
  EXPECT_EQ(m_rig.transcript.Entries(), Join({Polls(1, "2000", ""), Polls(1, "2000", "Boot Update Patch 1\\r\\n"),
                                              Polls(1, "2000", "patched\\r\\nPlease Reset\\r\\n")}));
  EXPECT_EQ(m_rig.pageEvents,
            (Entries{"progress 0 0", "progress 0 0", "log ", "progress 0 111", "log Boot Update Patch 1\\r\\n",
                     "progress 0 0", "log patched\\r\\n", "progress 0 0", "next stage"}));
}

TEST_F(FirmwareStreamTest, PowerCycleRequestWaitsAsLongAsItTakes) {
  m_rig.line.QueueRead("Please cycle power\r\n");
  for (int i = 0; i < 100; ++i) m_rig.line.QueueRead("");
  m_rig.line.QueueRead("Boot Update Patch\r\n");  // power is back: the count resumes
  Stream("", true);
  const Entries transcript = m_rig.transcript.Entries();
  // 1 request, 100 polls that do not count, 1 reply that does not count,
  // then 32 empty polls take the counter from 31 to -1.
  EXPECT_EQ(transcript, Join({Polls(1, "2000", "Please cycle power\\r\\n"), Polls(100, "2000", ""),
                              Polls(1, "2000", "Boot Update Patch\\r\\n"), Polls(32, "2000", "")}));
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 125"), 1);
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 111"), 1);
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

TEST_F(FirmwareStreamTest, ABootLoaderThatSaysNothingIsPolled31Times) {
  Stream("", true);
  EXPECT_EQ(m_rig.transcript.Entries(), Polls(31, "2000", ""));
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

// A tester that is unplugged, or a line that stays blocked, must never end in
// "Firmware update complete.".
TEST_F(FirmwareStreamTest, ALostLineFailsTheStage) {
  const struct {
    const char* name;
    std::function<void(zqtest::FakeLine&, const std::string&)> fault;
    bool closedBefore;
  } cases[] = {
      {"write fails",
       [](zqtest::FakeLine& line, const std::string& bytes) {
         if (bytes == "S1\r") line.FailWrites(true);
       },
       false},
      {"device gone",
       [](zqtest::FakeLine& line, const std::string& bytes) {
         if (bytes == "S1\r") line.Disconnect();
       },
       false},
      {"link closed", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    rig.page.followStages = false;
    rig.ShowIdlePage();
    rig.respond = c.fault;
    if (c.closedBefore) rig.app.m_link.ClosePort();
    rig.StartWorker(FirmwareStreamWorker, "S1\r\nS2\r\nS3\r\nS9\r\n");
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_EQ(rig.line.AllWritten(), c.closedBefore ? "" : "S1\r");
    EXPECT_TRUE(TransferJob.bFailed.load());
    EXPECT_EQ(rig.Status(), "Firmware upgrade error");
    EXPECT_EQ(rig.ui.buttons.back(), PSWIZB_BACK);
  }
}

TEST_F(FirmwareStreamTest, AnUnpluggedTesterEndsThePowerCycleWait) {
  m_rig.line.QueueRead("Please cycle power\r\n");
  m_rig.line.QueueRead(std::nullopt);  // the adapter went with the power
  Stream("", true);
  EXPECT_EQ(m_rig.transcript.Entries(), Join({Polls(1, "2000", "Please cycle power\\r\\n"),
                                              {"sleep 2000", "read failed", "send \\n", "send exit\\n"}}));
  EXPECT_TRUE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

}  // namespace
