// The firmware stream worker on the scripted line: chunks, the boot loader's
// bell, the install wait, a line that dies, and the end of the stage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/firmware_stream.h"
#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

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

  // Scripts the next reads of the install wait, one poll each: a poll reads
  // until the port has nothing more, so a poll that hears `text` reads it,
  // then nothing.
  void QueuePolls(std::initializer_list<std::string> polls) {
    for (const std::string& text : polls) {
      m_rig.line.QueueRead(text);
      if (!text.empty()) m_rig.line.QueueRead("");
    }
  }

  // `count` polls of the install wait at `pace` that hear `reply`.
  static Entries Polls(int count, const std::string& pace, const std::string& reply) {
    Entries polls;
    for (int i = 0; i < count; ++i) {
      polls.push_back("sleep " + pace);
      polls.push_back("read " + reply);
      if (!reply.empty()) polls.push_back("read ");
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

  // A tester that takes every line silently and says "Programming..." once
  // the last one is in.
  static void InstallsAfterTheEndRecord(zqtest::FakeLine& line, const std::string& bytes) {
    if (bytes.starts_with("S9") || bytes == "\x1A") line.Feed("Programming...\r\n", std::chrono::milliseconds(1500));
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
    m_rig.line.Feed("Programming...\r\n", std::chrono::seconds(1));  // heard in the install wait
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
  m_rig.line.Feed("Programming...\r\n", std::chrono::seconds(1));
  Stream(std::string(1000, 'S') + "\n");
  EXPECT_EQ(m_rig.WriteSizes(), (std::vector<std::size_t>{450, 450, 100}));
}

TEST_F(FirmwareStreamTest, StreamThenInstallOutputThenSilenceEndsTheMainStage) {
  m_rig.respond = [](zqtest::FakeLine& line, const std::string& bytes) {
    line.Feed(bytes + "\n");
    if (bytes == "S9\r") line.Feed("Programming...\r\n", std::chrono::milliseconds(1500));
  };
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(m_rig.StageTranscript(),
            (Entries{"send S1\\r", "read S1\\r\\n", "send S9\\r", "read S9\\r\\n", "sleep 2000",
                     "read Programming...\\r\\n", "read ", "sleep 2000", "read "}));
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
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("");
  QueuePolls({"", "Image received\r\n", "Programming...\r\n", ""});
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(m_rig.StageTranscript(), Join({{"send S1\\r", "read ", "send S9\\r", "read "},
                                           Polls(1, "2000", ""),
                                           Polls(1, "2000", "Image received\\r\\n"),
                                           Polls(1, "2000", "Programming...\\r\\n"),
                                           Polls(1, "2000", "")}));
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
}

// Everything that arrived between two polls is read and logged in that poll,
// however much the tester said: a tester that echoes its records is never
// left behind.
TEST_F(FirmwareStreamTest, APollReadsEverythingThatHasArrived) {
  const std::string echo(500, 'E');
  for (int i = 0; i < 40; ++i) m_rig.line.QueueRead(echo);
  m_rig.line.QueueRead("Verify OK\r\n");
  m_rig.line.QueueRead("");
  Stream("");
  EXPECT_EQ(m_rig.StageTranscript().size(), 1 + 41 + 1 + 2u);  // one poll of 42 reads, one of silence
  std::string logged;
  for (const std::string& event : m_rig.pageEvents) {
    if (event.starts_with("log ")) logged += event.substr(4);
  }
  EXPECT_EQ(logged.size(), 40 * echo.size() + std::string("Verify OK\\r\\n").size());
  EXPECT_TRUE(logged.ends_with("Verify OK\\r\\n"));
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
}

// A tester that is not heard after the stream (a line that died with the
// port still up, a frozen tester) has not installed anything.
TEST_F(FirmwareStreamTest, ATesterNeverHeardAfterTheStreamFailsAfter31Polls) {
  m_rig.respond = [](zqtest::FakeLine& line, const std::string& bytes) { line.Feed(bytes + "\n"); };
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(Count(m_rig.StageTranscript(), "sleep 2000"), 31);
  ExpectFailureShown();
  EXPECT_EQ(m_rig.StageTranscript().back(), "send exit\\n");
}

TEST_F(FirmwareStreamTest, ATesterThatNeverFallsSilentIsPolled31Times) {
  for (int i = 0; i < 40; ++i) QueuePolls({"installing\r\n"});
  Stream("");
  EXPECT_EQ(m_rig.StageTranscript(), Polls(31, "2000", "installing\\r\\n"));
  // The estimate moves by a twentieth of the bytes sent (none here) each poll.
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 0"), 1 + 31 + 1);
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
}

TEST_F(FirmwareStreamTest, TheBellOrARestartEndsTheStreamAndItsTexts) {
  const struct {
    const char* name;
    std::string reply;
    std::string logged;
    std::string cause;  // in the reason line
  } cases[] = {
      {"prompt after the error", "S1 bad\x07\r\nboot>", "S1 bad\\r",
       "the Tester reported \"S1 bad\" after 33 % of the image"},
      {"reply that begins with the prompt", "boot\x07>", "boot>", "the Tester rang its error bell after 33 %"},
      {"bell alone", "\x07", "", "the Tester rang its error bell after 33 %"},
      // A power blip: the tester is back in its boot loader.
      {"boot loader greeting", "\r\nZQ Series Boot Loader Version 1.0.12\r\n",
       "\\r\\nZQ Series Boot Loader Version 1.0.12\\r\\n", "the Tester restarted after 33 %"},
      {"no image", "No image present\r\nboot>", "No image present\\r\\nboot>", "the Tester restarted after 33 %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_rig.ClearRecords();
    m_rig.line.QueueRead(c.reply);
    QueuePolls({"after the error\r\n", ""});  // install wait: not logged
    Stream("S1\r\nS2\r\nS9\r\n");
    // What the port still holds of the image is dropped at once, and again
    // before the closing texts.
    EXPECT_EQ(m_rig.StageTranscript(), Join({{"send S1\\r", "read " + zqtest::Escaped(c.reply), "discard"},
                                             Polls(1, "500", "after the error\\r\\n"),
                                             Polls(1, "500", ""),
                                             {"discard", "send \\n", "send exit\\n"}}));
    // The failure end state's reason line comes last, in the log.
    const std::string reason = "The main firmware stage failed: " + c.cause;
    EXPECT_THAT(m_rig.pageEvents, ElementsAre("installing", "progress 4 0", "log " + c.logged, "progress 0 0",
                                              "progress 12 0", "finished", HasSubstr(reason)));
    EXPECT_THAT(m_rig.page.GetReason(), HasSubstr(reason));
    EXPECT_THAT(m_rig.page.GetReason(),
                EndsWith(". It holds no working firmware now: power-cycle it and run the upgrade again."));
    EXPECT_EQ(m_rig.line.Discards(), (std::vector<std::size_t>{1, 1}));
    ExpectFailureShown();
    EXPECT_EQ(m_rig.ui.beeps.back(), MB_ICONEXCLAMATION);
  }
}

TEST_F(FirmwareStreamTest, ABellThatComesAfterTheLastChunkStillFailsTheStage) {
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("");
  QueuePolls({"S9 bad\x07\r\nboot>", "Unknown command\r\n"});  // the second is not logged any more
  Stream("S1\r\nS9\r\n");
  EXPECT_EQ(m_rig.StageTranscript(), Join({{"send S1\\r", "read ", "send S9\\r", "read "},
                                           Polls(1, "2000", "S9 bad\\x07\\r\\nboot>"),
                                           {"discard"},
                                           Polls(1, "500", "Unknown command\\r\\n"),
                                           Polls(1, "500", ""),
                                           {"discard", "send \\n", "send exit\\n"}}));
  EXPECT_THAT(m_rig.pageEvents,
              ElementsAre("installing", "installing", "progress 0 0", "log S9 bad\\r", "progress 8 0", "finished",
                          HasSubstr("failed: the Tester reported \"S9 bad\" after 100 % of the image")));
  ExpectFailureShown();
}

// A bell says something about the image only while its last lines can still
// be on their way: not from a tester that the user cancelled, not while it
// waits for a power cycle, and not once the window has passed.
TEST_F(FirmwareStreamTest, ABellOutsideTheLateBellWindowDoesNotFailTheStage) {
  const int pollsInWindow = static_cast<int>(kLateBellWindow / kInstallPollPace) + 1;
  const struct {
    const char* name;
    bool bootLoader;
    bool cancel;
    std::vector<std::string> polls;  // before the bell
  } cases[] = {
      {"after the window", false, false, std::vector<std::string>(pollsInWindow, "Programming.\r\n")},
      {"after a cancel", false, true, {}},
      {"waiting for a power cycle", true, false, {"Please cycle power\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_rig.ClearRecords();
    if (c.cancel) {
      m_rig.respond = [](zqtest::FakeLine&, const std::string& bytes) {
        if (bytes == "S1\r") TransferJob.bCancel.store(true);
      };
    }
    m_rig.line.QueueRead("");
    if (!c.cancel) m_rig.line.QueueRead("");  // a cancel stops after the first line
    for (const std::string& poll : c.polls) QueuePolls({poll});
    QueuePolls({"\x07\r\nboot>", "Please Reset\r\n"});
    if (!c.bootLoader) QueuePolls({""});  // the boot loader stage ends at "Please Reset"
    Stream("S1\r\nS9\r\n", c.bootLoader);
    m_rig.respond = nullptr;
    EXPECT_FALSE(TransferJob.bFailed.load());
    // The user's Cancel drops what the port holds of the image; nothing fails.
    EXPECT_EQ(m_rig.line.Discards().size(), c.cancel ? 1u : 0u);
  }
  // The last poll inside the window still counts it.
  m_rig.ClearRecords();
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("");
  for (int i = 0; i < pollsInWindow - 1; ++i) QueuePolls({"Programming.\r\n"});
  QueuePolls({"\x07\r\nboot>", ""});
  Stream("S1\r\nS9\r\n");
  EXPECT_TRUE(TransferJob.bFailed.load());
}

TEST_F(FirmwareStreamTest, CancelStopsAfterTheChunkInProgressAndWaitsAtTheFastPace) {
  m_rig.respond = [](zqtest::FakeLine& line, const std::string& bytes) {
    if (bytes == "S2\r") TransferJob.bCancel.store(true);
    line.Feed("ok\r\n");
  };
  m_rig.line.QueueRead("");
  m_rig.line.QueueRead("");
  QueuePolls({"still installing\r\n", ""});
  Stream("S1\r\nS2\r\nS3\r\nS9\r\n");
  // What the port still holds of the image is dropped at once.
  EXPECT_EQ(m_rig.StageTranscript(), Join({{"send S1\\r", "read ", "send S2\\r", "read ", "discard"},
                                           Polls(1, "500", "still installing\\r\\n"),
                                           Polls(1, "500", "")}));
  EXPECT_EQ(Count(m_rig.pageEvents, "log still installing\\r\\n"), 1);  // a cancel keeps the log going
  EXPECT_FALSE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade aborted");
  EXPECT_EQ(m_rig.Info(), "");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
  EXPECT_EQ(m_rig.ui.beeps.back(), MB_ICONEXCLAMATION);
}

TEST_F(FirmwareStreamTest, BootLoaderStageEndsAtPleaseResetAndLogsOnlyWhatCameBefore) {
  QueuePolls({"", "Boot Update Patch 1\r\n", "patched\r\nPlease Reset\r\n"});
  Stream("", true);
  EXPECT_EQ(m_rig.StageTranscript(), Join({Polls(1, "2000", ""), Polls(1, "2000", "Boot Update Patch 1\\r\\n"),
                                           Polls(1, "2000", "patched\\r\\nPlease Reset\\r\\n")}));
  EXPECT_EQ(m_rig.pageEvents,
            (Entries{"progress 0 0", "progress 0 0", "log ", "progress 0 111", "log Boot Update Patch 1\\r\\n",
                     "progress 0 0", "log patched\\r\\n", "progress 0 0", "next stage"}));
  EXPECT_FALSE(TransferJob.bFailed.load());
}

// A slow tester's words may be cut anywhere between two polls; what the
// worker looks for is found across them.
TEST_F(FirmwareStreamTest, AMarkerCutBetweenTwoPollsIsStillHeard) {
  QueuePolls({"Boot Update Pa", "tch: done\r\nPlease Re", "set\r\n"});
  Stream("", true);
  EXPECT_EQ(m_rig.StageTranscript(),
            Join({Polls(1, "2000", "Boot Update Pa"), Polls(1, "2000", "tch: done\\r\\nPlease Re"),
                  Polls(1, "2000", "set\\r\\n")}));
  EXPECT_FALSE(TransferJob.bFailed.load());
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 111"), 1);  // "Boot Update Patch": installing
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

TEST_F(FirmwareStreamTest, PowerCycleRequestWaitsForThePersonToCycleThePower) {
  QueuePolls({"Please cycle power\r\n"});
  for (int i = 0; i < 100; ++i) QueuePolls({""});
  QueuePolls({"Boot Update Patch\r\n"});  // power is back: the count resumes
  Stream("", true);
  const Entries transcript = m_rig.StageTranscript();
  // 1 request, 100 polls that do not count, 1 reply that does not count,
  // then 32 empty polls take the counter from 31 to -1.
  EXPECT_EQ(transcript, Join({Polls(1, "2000", "Please cycle power\\r\\n"),
                              Polls(100, "2000", ""),
                              Polls(1, "2000", "Boot Update Patch\\r\\n"),
                              Polls(32, "2000", ""),
                              {"discard", "send \\n", "send exit\\n"}}));
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 125"), 1);
  EXPECT_EQ(Count(m_rig.pageEvents, "progress 0 111"), 1);
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

// A boot loader that asks for a power cycle and is never cycled, or one that
// keeps talking without ever asking for its reset, does not hold the wizard
// (whose Cancel is disabled here) for ever: the stage fails at its limit.
TEST_F(FirmwareStreamTest, TheBootLoaderStageEndsAtItsTimeLimits) {
  using std::chrono::minutes;
  const struct {
    const char* name;
    std::string reply;  // the boot loader's words every 2 s, then silence or not
    bool keepsTalking;
    Duration limit;
    int note;
  } cases[] = {
      {"no power cycle", "Please cycle power\r\n", false, kPowerCycleWaitLimit, res::IDS_NO_POWER_CYCLE},
      {"asking again and again", "Please cycle power\r\n", true, kPowerCycleWaitLimit, res::IDS_NO_POWER_CYCLE},
      {"talking without Please Reset", "Boot Update Patch\r\n", true, kBootLoaderInstallLimit,
       res::IDS_BOOT_INSTALL_STUCK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_rig.ClearRecords();
    const int times = c.keepsTalking ? 1000 : 1;
    for (int i = 0; i < times; ++i) m_rig.line.Feed(c.reply, std::chrono::seconds(2 * i + 1));
    const auto started = m_rig.clock.Now();
    Stream("", true);
    const Duration took = m_rig.clock.Now() - started;
    EXPECT_GE(took, c.limit);
    EXPECT_LT(took, c.limit + kInstallPollPace * 2);
    EXPECT_TRUE(TransferJob.bFailed.load());
    EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
    const int inMinutes = static_cast<int>(std::chrono::duration_cast<minutes>(c.limit).count());
    EXPECT_NE(m_rig.Log().find(Format(LoadString(c.note), {inMinutes}).substr(1)), std::string::npos) << m_rig.Log();
    m_rig.clock.Advance(std::chrono::hours(1));  // what was fed and not read has come
    for (std::string rest; m_rig.app.m_link.ReadReply(rest) && !rest.empty();) {
    }
  }
}

// Without "Please Reset" the boot loader never said that its update is in.
TEST_F(FirmwareStreamTest, ABootLoaderThatNeverAsksForItsResetFailsItsStage) {
  Stream("", true);
  EXPECT_EQ(m_rig.StageTranscript(), Join({Polls(31, "2000", ""), {"discard", "send \\n", "send exit\\n"}}));
  EXPECT_TRUE(TransferJob.bFailed.load());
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
  QueuePolls({"Please cycle power\r\n"});
  m_rig.line.QueueRead(std::nullopt);  // the adapter went with the power
  Stream("", true);
  EXPECT_EQ(m_rig.StageTranscript(), Join({Polls(1, "2000", "Please cycle power\\r\\n"),
                                           {"sleep 2000", "read failed", "discard", "send \\n", "send exit\\n"}}));
  EXPECT_TRUE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.pageEvents.back(), "next stage");
}

}  // namespace
