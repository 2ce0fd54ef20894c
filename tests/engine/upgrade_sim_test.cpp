// Whole upgrades against the simulated tester, in-process on the virtual
// clock: the page, the sequencer and the workers with the tester model at the
// far end of the scripted line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/hipot.h"
#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "sim/options.h"
#include "tests/support/paced_line.h"
#include "tests/support/sim_peer.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

const std::string kSimMainImage = zqtest::MainImage(60);
const std::string kSimBootImage = zqtest::BootLoaderImage(12);
const std::string kSimHipotImage = zqtest::HipotImage(4000);

class UpgradeSimTest : public testing::Test {
 protected:
  // A tester of `profile` with `adjust` applied, at the far end of the line.
  void Connect(const char* profile, const std::function<void(sim::Options&)>& adjust = {}) {
    sim::Options options = *sim::FindProfile(profile);
    options.start = sim::StartConsole::Monitor;  // where the identification page leaves it
    if (adjust) adjust(options);
    m_rig.SetImages({{res::IDR_MAIN_IMAGE, kSimMainImage},
                     {res::IDR_BOOT_IMAGE, kSimBootImage},
                     {res::IDR_HIPOT_VARIANT1, kSimHipotImage},
                     {res::IDR_HIPOT_OTHER, kSimHipotImage}});
    m_rig.app.m_nPkgBootBuild = 14;
    ASSERT_TRUE(m_rig.OpenLink());
    m_tester = std::make_unique<zqtest::SimPeer>(m_rig.line, options);
  }

  void ExpectFailureState() {
    EXPECT_EQ(m_rig.Status(), "Firmware upgrade error");
    EXPECT_EQ(m_rig.Info(), LoadString(res::IDS_UPGRADE_FAILED));
    EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_BACK);
    EXPECT_NE(m_rig.Status(), LoadString(res::IDS_UPDATE_COMPLETE));
  }

  zqtest::UpgradeRig m_rig;
  std::unique_ptr<zqtest::SimPeer> m_tester;
};

TEST_F(UpgradeSimTest, AnOldTesterGetsItsBootLoaderThenItsFirmware) {
  Connect("demo");
  m_rig.ui.answers = {IDYES};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  ASSERT_EQ(m_rig.ui.boxes.size(), 1u);
  EXPECT_EQ(m_rig.ui.boxes[0].text, LoadString(res::IDS_CONSENT));
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
  const std::string received = m_tester->ReceivedBytes();
  EXPECT_NE(received.find("flash\r" + zqtest::WithoutLineFeeds(kSimBootImage)), std::string::npos);
  EXPECT_TRUE(zqtest::SameBytes(m_tester->LastFlashBytes(), zqtest::WithoutLineFeeds(kSimMainImage)));
  const sim::TesterState state = m_tester->State();
  EXPECT_EQ(state.bootLoaderVersion, "1.0.14");
  EXPECT_EQ(state.firmwareVersion, "2.21.369");
  EXPECT_NE(m_rig.Log().find("Boot Update Patch"), std::string::npos);
  EXPECT_EQ(m_rig.Log().find("Please Reset"), std::string::npos);  // the stage ends there, and so does its log
}

TEST_F(UpgradeSimTest, TheBellDuringTheMainStreamEndsInTheErrorState) {
  Connect("bell", [](sim::Options& options) { options.faults.bellAtRecord = 20; });
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  ExpectFailureState();
  EXPECT_EQ(m_tester->State().flashRecords, 20u);  // nothing after the bad line...
  EXPECT_LT(m_tester->LastFlashBytes().size(), zqtest::WithoutLineFeeds(kSimMainImage).size());
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.20.300");
  const std::string received = m_tester->ReceivedBytes();
  EXPECT_EQ(received.substr(received.size() - 6), "\nexit\n");  // ...but the closing texts
}

TEST_F(UpgradeSimTest, AnUnpluggedTesterNeverEndsInSuccess) {
  Connect("bell", [](sim::Options& options) {
    options.faults.bellAtRecord = 0;
    options.faults.disconnectAfterBytes = 3000;  // in the middle of the main image
  });
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  ExpectFailureState();
  EXPECT_TRUE(TransferJob.bFailed.load());
}

TEST_F(UpgradeSimTest, CancelDuringTheMainStreamAbortsAfterTheChunkInProgress) {
  Connect("bell", [](sim::Options& options) { options.faults.bellAtRecord = 0; });
  std::atomic<bool> streaming = false;
  std::atomic<int> lines = 0;
  m_rig.respond = [&](zqtest::FakeLine&, const std::string& bytes) {
    if (!bytes.starts_with("S3") || ++lines != 10) return;
    streaming = true;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!TransferJob.bCancel.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
  };
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(zqtest::PumpUntil([&] { return streaming.load(); }, 10s));
  m_rig.sheet.PressButton(PSBTN_CANCEL);
  EXPECT_TRUE(m_rig.sheet.IsEnded());
  ASSERT_FALSE(m_rig.ui.boxes.empty());
  EXPECT_EQ(m_rig.ui.boxes[0].text, LoadString(res::IDS_CANCELLED));
  PumpPendingMessages();
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade aborted");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
  EXPECT_EQ(lines.load(), 10);
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.20.300");
}

TEST_F(UpgradeSimTest, ATesterWithAHipotCpuGetsTheHipotStageThenTheMainStage) {
  Connect("hipot", [](sim::Options& options) { options.identity.bootLoaderVersion = "1.0.14"; });
  m_rig.app.m_hipot = {TRUE, 20};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
  EXPECT_TRUE(m_rig.ui.boxes.empty());
  const sim::TesterState state = m_tester->State();
  EXPECT_EQ(state.hipotVersion, "1.1.21");
  EXPECT_EQ(state.firmwareVersion, "2.21.369");
  std::string lastHipotText;
  m_tester->Inspect([&](const sim::Tester& tester) { lastHipotText = tester.LastHipotText(); });
  EXPECT_EQ(lastHipotText, kSimHipotImage);
  EXPECT_NE(m_rig.Log().find("successful"), std::string::npos);
}

TEST_F(UpgradeSimTest, AHipotTransferWithoutSuccessStillRunsTheMainStageButFails) {
  Connect("hipotfail");
  m_rig.app.m_hipot = {TRUE, 20};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_TRUE(m_rig.ui.boxes.empty());  // no boot loader offer after a Hipot stage
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.21.369");
  EXPECT_EQ(m_tester->State().hipotVersion, "1.1.20");
  ExpectFailureState();
}

TEST_F(UpgradeSimTest, AHipotCrashToTheMonitorIsShownAndTheRunFails) {
  Connect("hipotcrash");
  m_rig.app.m_hipot = {TRUE, 20};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_NE(
      std::find(m_rig.pageEvents.begin(), m_rig.pageEvents.end(),
                "progress " + std::to_string(kSimHipotImage.size()) + " " + std::to_string(res::IDS_HIPOT_CRASHED)),
      m_rig.pageEvents.end());
  ExpectFailureState();
}

// A Cancel while the tester copies the Hipot file cannot stop the copy, but
// nothing follows it: the main firmware is not flashed behind the box that
// tells the user to switch the tester off.
TEST_F(UpgradeSimTest, CancelDuringTheHipotCopyStartsNoFurtherStage) {
  Connect("hipot", [](sim::Options& options) { options.identity.bootLoaderVersion = "1.0.14"; });
  m_rig.app.m_hipot = {TRUE, 20};
  m_rig.respond = [this](zqtest::FakeLine&, const std::string& bytes) {
    if (bytes == "hipot xfer Hipot.bin status\n") m_rig.sheet.PostMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
  };
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_TRUE(m_rig.sheet.IsEnded());
  ASSERT_FALSE(m_rig.ui.boxes.empty());
  EXPECT_EQ(m_rig.ui.boxes.back().text, LoadString(res::IDS_CANCELLED));
  EXPECT_EQ(m_rig.line.AllWritten().find("flash\r"), std::string::npos);
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.20.300");
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade aborted");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
}

// A tester whose Hipot CPU keeps printing dots does not hold the wizard for
// ever: past the phase's limit the stage fails.
TEST_F(UpgradeSimTest, AHipotCopyThatNeverEndsFailsTheStageWithinItsLimit) {
  Connect("hipot", [](sim::Options& options) { options.faults.hipotEndlessDots = true; });
  m_rig.app.m_hipot = {TRUE, 20};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_TRUE(TransferJob.bFailed.load());
  EXPECT_EQ(m_rig.Status(), LoadString(res::IDS_UPGRADE_FAILED));
  EXPECT_EQ(m_rig.sheet.GetWizardButtons(), 0u);  // the stage ended without its end message: Cancel only
  EXPECT_EQ(std::count(m_rig.pageEvents.begin(), m_rig.pageEvents.end(), "next stage"), 0);
  EXPECT_NE(m_rig.Log().find(Format(LoadString(res::IDS_HIPOT_STUCK),
                                    {static_cast<int>(HipotPhaseLimit(kSimHipotImage.size()).count() / 1000)})),
            std::string::npos);
  EXPECT_LT(m_rig.clock.Elapsed(), HipotPhaseLimit(kSimHipotImage.size()) + 30s);
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.20.300");
}

// A stage that failed before the main stage is not forgotten by it.
TEST_F(UpgradeSimTest, ABellDuringTheBootLoaderImageFailsTheRun) {
  Connect("bootbell");
  m_rig.ui.answers = {IDYES};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_EQ(m_tester->State().bootLoaderVersion, "1.0.12");
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.21.369");  // the stages keep their order
  ExpectFailureState();
}

// A power blip in the middle of the main stream: the tester comes back in its
// boot loader without an image and answers every further line with its
// prompt.
TEST_F(UpgradeSimTest, ATesterThatRestartsMidStreamFailsTheRun) {
  Connect("blip", [](sim::Options& options) { options.faults.powerBlipAtRecord = 20; });
  m_rig.line.SetLineRate(true);  // the tester restarts while the stream still goes out
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  ExpectFailureState();
  EXPECT_FALSE(m_tester->State().imagePresent);
  EXPECT_NE(m_rig.Log().find("Boot Loader Version"), std::string::npos);  // the stream saw it come back
}

// The line dies between adapter and tester: the port stays up, and the
// tester is never heard again.
TEST_F(UpgradeSimTest, ALineThatGoesDeadMidStreamFailsTheRun) {
  Connect("deadline", [](sim::Options& options) { options.faults.lineDeadAfterBytes = 3000; });
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  ExpectFailureState();
  EXPECT_NE(m_tester->State().firmwareVersion, "2.21.369");
}

// Every run that does not end in success says why, in one line at the end of
// the log: which stage, what went wrong, and what the tester holds now; and
// the bar stays where the transfer stopped, in the outcome's look.
TEST_F(UpgradeSimTest, EveryFaultEndsWithItsReasonAndTheBarWhereTheTransferStopped) {
  enum class Bar { Full, Partial };
  const struct {
    const char* name;
    const char* profile;
    std::function<void(sim::Options&)> adjust;
    bool hipot;
    CUpgradePg::EndState end;
    int barState;
    Bar bar;
    std::vector<std::string> reason;  // in this order
  } cases[] = {
      {"a bell in the main image",
       "bell",
       [](sim::Options& o) { o.faults.bellAtRecord = 20; },
       false,
       CUpgradePg::EndState::Failed,
       PBST_ERROR,
       Bar::Partial,
       {"The main firmware stage failed: the Tester reported \"Record 20: checksum error\" after ",
        " % of the image. It holds no working firmware now: power-cycle it and run the upgrade again."}},
      {"a bell in the boot loader image",
       "bootbell",
       {},
       false,
       CUpgradePg::EndState::Failed,
       PBST_ERROR,
       Bar::Full,
       {"The boot loader stage failed: the Tester reported \"Record 5: checksum error\" after ",
        "The main firmware 2.21.369 is installed; its boot loader was not replaced."}},
      {"a Hipot copy without success",
       "hipotfail",
       {},
       true,
       CUpgradePg::EndState::Failed,
       PBST_ERROR,
       Bar::Full,
       {"The Hipot stage failed: the Tester reported \"Transfer timed out\" instead of a successful copy to the "
        "Hipot CPU. The main firmware 2.21.369 is installed; the Hipot CPU still runs its old firmware."}},
      {"a crash in the Hipot copy",
       "hipotcrash",
       {},
       true,
       CUpgradePg::EndState::Failed,
       PBST_ERROR,
       Bar::Full,
       {"The Hipot stage failed: the Tester dropped to its monitor during the copy to the Hipot CPU (\"Hipot CPU "
        "not responding: exception 0x0E\")."}},
      {"no boot prompt",
       "noboot",
       {},
       false,
       CUpgradePg::EndState::Stopped,
       PBST_PAUSED,
       Bar::Partial,
       {"The Tester did not enter its boot loader within ", " s: nothing was changed."}},
      {"a line that goes dead",
       "deadline",
       [](sim::Options& o) { o.faults.lineDeadAfterBytes = 3000; },
       false,
       CUpgradePg::EndState::Failed,
       PBST_ERROR,
       Bar::Full,
       {"The main firmware stage failed: the Tester did not answer for 62 s after the image had been sent. It may "
        "hold no working firmware: power-cycle it and run the upgrade again."}},
      {"a power blip",
       "blip",
       [](sim::Options& o) { o.faults.powerBlipAtRecord = 20; },
       false,
       CUpgradePg::EndState::Failed,
       PBST_ERROR,
       Bar::Partial,
       {"The main firmware stage failed: the Tester restarted after "}},
      {"the power lost in the install",
       "installdies",
       {},
       false,
       CUpgradePg::EndState::Unconfirmed,
       PBST_PAUSED,
       Bar::Full,
       {"The Tester did not answer within 30 s after the upgrade. It may hold the new firmware, or none: "
        "power-cycle it and run the upgrade again."}},
      {"the cable pulled during the boot loader's install",
       "demo",
       {},
       false,
       CUpgradePg::EndState::Failed,
       PBST_ERROR,
       Bar::Full,
       {"The boot loader stage failed: the Tester stopped answering during its install (62 s); then it did not "
        "enter its boot loader within ",
        " s. It holds no working firmware now; its boot loader update may be incomplete: power-cycle it and run the "
        "upgrade again."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    sim::Options options = *sim::FindProfile(c.profile);
    options.start = sim::StartConsole::Monitor;
    if (c.adjust) c.adjust(options);
    rig.SetImages({{res::IDR_MAIN_IMAGE, kSimMainImage},
                   {res::IDR_BOOT_IMAGE, kSimBootImage},
                   {res::IDR_HIPOT_VARIANT1, kSimHipotImage},
                   {res::IDR_HIPOT_OTHER, kSimHipotImage}});
    rig.app.m_nPkgBootBuild = 14;
    rig.app.m_hipot = {c.hipot ? TRUE : FALSE, 20};
    ASSERT_TRUE(rig.OpenLink());
    zqtest::SimPeer tester(rig.line, options);
    if (std::string(c.profile) == "blip") rig.line.SetLineRate(true);
    rig.ui.answers = {IDYES};
    // The simulator's "Unplug the cable" when the boot loader image has
    // gone out: the port stays, the tester is heard no more.
    const bool unplug = std::string(c.name).starts_with("the cable");
    rig.respond = [&](zqtest::FakeLine&, const std::string& bytes) {
      if (unplug && bytes.find('\x1A') != std::string::npos) tester.SetCableConnected(false);
    };
    rig.ShowUpgradePage();
    ASSERT_TRUE(rig.WaitForIdle());
    PumpPendingMessages();
    EXPECT_EQ(rig.page.GetEndState(), c.end);
    EXPECT_EQ(rig.page.m_ctlProgress.GetState(), c.barState);
    int lower = 0, upper = 0;
    rig.page.m_ctlProgress.GetRange(lower, upper);
    const int position = rig.page.m_ctlProgress.GetPos();
    if (c.bar == Bar::Full) {
      EXPECT_EQ(position, upper);
    } else {
      EXPECT_LT(position, upper);
    }
    const std::string reason = rig.page.GetReason();
    std::size_t at = 0;
    for (const std::string& part : c.reason) {
      at = reason.find(part, at);
      ASSERT_NE(at, std::string::npos) << "\"" << part << "\" in: " << reason;
    }
    // The last line of the log, on a line of its own.
    const std::string log = rig.Log();
    EXPECT_TRUE(log.ends_with("\n" + reason + "\n")) << log.substr(log.size() - std::min<std::size_t>(300, log.size()));
  }
}

// A tester that echoes every record keeps talking long after the last write;
// the install wait reads all of it and hears the tester's verdict.
TEST_F(UpgradeSimTest, AnEchoingTesterIsReadToTheEndOfItsInstall) {
  Connect("bell", [](sim::Options& options) {
    options.faults.bellAtRecord = 0;
    options.echoRecords = true;
    options.lineRate = true;
  });
  m_rig.SetImages({{res::IDR_MAIN_IMAGE, zqtest::MainImage(1200)}});  // 90 KB of echo: 24 s at line rate
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_NE(m_rig.Log().find("Verify OK"), std::string::npos);
  EXPECT_EQ(m_rig.page.GetVerification(), CUpgradePg::Verification::Verified);
  EXPECT_EQ(m_rig.Status(), "Firmware update complete. ");
}

// A real tester's pace: its replies handed over a byte at a time (a slow
// tester, or an adapter that passes bytes on one by one), or a boot loader
// whose prompt comes well after its greeting. Every reply is read whole, so
// the outcome is the same as with a quick tester: the boot loader's build is
// read and its update offered, the main firmware installed and the tester's
// report read in full afterwards.
TEST_F(UpgradeSimTest, ASlowTesterGetsTheSameUpgradeAsAQuickOne) {
  const struct {
    const char* name;
    std::chrono::microseconds byteGap;
    std::chrono::milliseconds promptDelay;
  } cases[] = {
      {"5.5 ms between bytes", 5500us, 0ms},           {"8 ms between bytes", 8000us, 0ms},
      {"10 ms between bytes", 10000us, 0ms},           {"12 ms between bytes", 12000us, 0ms},
      {"15 ms between bytes", 15000us, 0ms},           {"prompt 0.25 s after the greeting", 0us, 250ms},
      {"prompt 0.5 s after the greeting", 0us, 500ms}, {"both", 12000us, 400ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    rig.SetImages({{res::IDR_MAIN_IMAGE, kSimMainImage}, {res::IDR_BOOT_IMAGE, kSimBootImage}});
    rig.app.m_nPkgBootBuild = 14;
    rig.ui.answers = {IDYES};
    ASSERT_TRUE(rig.OpenLink());
    sim::Options options = *sim::FindProfile("demo");
    options.start = sim::StartConsole::Monitor;
    options.faults.byteGap = c.byteGap;
    options.faults.bootPromptDelay = c.promptDelay;
    zqtest::SimPeer tester(rig.line, options);
    rig.ShowUpgradePage();
    ASSERT_TRUE(rig.WaitForIdle());
    ASSERT_EQ(rig.ui.boxes.size(), 1u);  // the boot loader update was offered
    EXPECT_EQ(rig.ui.boxes[0].text, LoadString(res::IDS_CONSENT));
    EXPECT_EQ(rig.Status(), LoadString(res::IDS_UPDATE_COMPLETE));
    EXPECT_EQ(rig.page.GetVerification(), CUpgradePg::Verification::Verified);
    EXPECT_EQ(tester.State().bootLoaderVersion, "1.0.14");
    EXPECT_EQ(tester.State().firmwareVersion, "2.21.369");
    EXPECT_NE(rig.Log().find("Boot Loader Version 1.0.12"), std::string::npos);  // the greeting is logged
  }
}

// A boot loader stage that ends with "Please Reset" but leaves the tester
// with another build than the package's has not done its work.
TEST_F(UpgradeSimTest, ABootLoaderWithoutItsNewBuildAfterItsStageFailsTheRun) {
  Connect("demo", [](sim::Options& options) { options.identity.newBootLoaderVersion = "1.0.13"; });
  m_rig.ui.answers = {IDYES};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  EXPECT_EQ(m_tester->State().bootLoaderVersion, "1.0.13");
  EXPECT_NE(m_rig.Log().find(Format(LoadString(res::IDS_BOOT_NOT_UPDATED), {14})), std::string::npos);
  ExpectFailureState();
}

// Each run offers the boot loader update afresh: after a run whose boot
// loader stage failed, Back and Next offer it again (and only once).
TEST_F(UpgradeSimTest, ARetryOffersTheBootLoaderUpdateAgain) {
  Connect("bootbell");
  m_rig.SetImages(
      {{res::IDR_MAIN_IMAGE, kSimMainImage}, {res::IDR_BOOT_IMAGE, kSimBootImage}, {res::IDR_BOOT_BUILD, "14"}});
  m_rig.ui.answers = {IDYES, IDYES};
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  ExpectFailureState();
  EXPECT_EQ(m_rig.ui.boxes.size(), 1u);
  m_rig.BackAndNext();
  ASSERT_TRUE(m_rig.WaitForIdle());
  ASSERT_EQ(m_rig.ui.boxes.size(), 2u);  // offered again, and once
  EXPECT_EQ(m_rig.ui.boxes[1].text, LoadString(res::IDS_CONSENT));
}

// Only the tester's own report after the upgrade says that the firmware is
// in. A tester whose install lines come seconds apart is still installing
// when the install wait has heard its first silence: it is asked again until
// it answers. One that then holds no image has failed; one that never answers
// (the power went after its first install line) is not confirmed, and not
// taken for upgraded.
TEST_F(UpgradeSimTest, OnlyTheTestersReportAfterTheUpgradeConfirmsIt) {
  const struct {
    const char* name;
    bool installFails;
    bool powerLost;
    int status;
    CUpgradePg::Verification verification;
    int barState;
  } cases[] = {
      {"install lines 4 s apart", false, false, res::IDS_UPDATE_COMPLETE, CUpgradePg::Verification::Verified,
       PBST_NORMAL},
      {"install lines 4 s apart, then no image", true, false, res::IDS_UPGRADE_ERROR, CUpgradePg::Verification::NoImage,
       PBST_ERROR},
      {"silent after its first install line", false, true, res::IDS_UPGRADE_UNCONFIRMED,
       CUpgradePg::Verification::NoAnswer, PBST_PAUSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    rig.SetImages({{res::IDR_MAIN_IMAGE, kSimMainImage}});
    ASSERT_TRUE(rig.OpenLink());
    sim::Options options = *sim::FindProfile("uptodate");
    options.start = sim::StartConsole::Monitor;
    options.identity.firmwareVersion = "2.20.300";
    options.timing.install = 28s;  // its six dots 4 s apart
    options.faults.installFails = c.installFails;
    options.faults.powerLostInInstall = c.powerLost;
    zqtest::SimPeer tester(rig.line, options);
    rig.ShowUpgradePage();
    ASSERT_TRUE(rig.WaitForIdle());
    EXPECT_EQ(rig.Status(), LoadString(c.status));
    EXPECT_EQ(rig.page.GetVerification(), c.verification);
    EXPECT_EQ(rig.page.m_ctlProgress.GetState(), c.barState);
    if (c.status == res::IDS_UPGRADE_UNCONFIRMED) {
      EXPECT_EQ(rig.Info(), LoadString(res::IDS_UNCONFIRMED_INFO));
      EXPECT_EQ(rig.ui.buttons.back(), PSWIZB_BACK | PSWIZB_FINISH);
    }
  }
}

// A Cancel that the user gives while the way into the boot loader keeps the
// user-interface thread busy is remembered by the sheet (as the waits do with
// a click, Escape or a terminal's interrupt) and honoured before any
// "flash\r": the tester keeps its firmware.
TEST_F(UpgradeSimTest, ACancelDuringTheWayIntoTheBootLoaderComesBeforeAnyFlash) {
  const struct {
    const char* name;
    const char* profile;
    int atInterrupt;  // the Cancel comes with the n-th ETX and line feed sent
    int flashes;      // "flash\r" sent before it
  } cases[] = {
      {"before the boot loader stage", "demo", 1, 0},
      {"before the main stage alone", "uptodate", 1, 0},
      {"before the main stage after the boot loader stage", "demo", 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    rig.SetImages({{res::IDR_MAIN_IMAGE, kSimMainImage}, {res::IDR_BOOT_IMAGE, kSimBootImage}});
    rig.app.m_nPkgBootBuild = 14;
    rig.ui.answers = {IDYES};
    ASSERT_TRUE(rig.OpenLink());
    sim::Options options = *sim::FindProfile(c.profile);
    options.start = sim::StartConsole::Monitor;
    options.identity.firmwareVersion = "2.20.300";
    zqtest::SimPeer tester(rig.line, options);
    int interrupts = 0;
    rig.respond = [&](zqtest::FakeLine&, const std::string& bytes) {
      if (bytes == "\x03\n" && ++interrupts == c.atInterrupt) rig.sheet.RequestCancel();
    };
    rig.ShowUpgradePage();
    ASSERT_TRUE(rig.WaitForIdle());
    PumpPendingMessages();  // the sheet presses the Cancel it holds
    const std::string written = rig.line.AllWritten();
    std::size_t flashes = 0;
    for (std::size_t at = written.find("flash\r"); at != std::string::npos; at = written.find("flash\r", at + 1)) {
      ++flashes;
    }
    EXPECT_EQ(flashes, static_cast<std::size_t>(c.flashes));
    EXPECT_EQ(rig.Status(), LoadString(res::IDS_ABORTED));
    EXPECT_TRUE(rig.sheet.IsEnded());
    EXPECT_EQ(tester.State().firmwareVersion, "2.20.300");
    if (c.flashes == 0) {
      EXPECT_TRUE(tester.State().imagePresent);  // the tester was left as it was
    }
  }
}

// Cancel is disabled while the boot loader is replaced; a Cancel given then
// (a terminal's interrupt) is held until the stage has ended, and then ends
// the run: the boot loader has its new build, and no main image is flashed.
TEST_F(UpgradeSimTest, ACancelDuringTheBootLoaderStageEndsTheRunBeforeTheMainStage) {
  Connect("demo");
  m_rig.ui.answers = {IDYES};
  bool requested = false;
  m_rig.respond = [&](zqtest::FakeLine&, const std::string& bytes) {
    if (!bytes.starts_with("S") || std::exchange(requested, true)) return;
    InvokeOnUiThread([this] {
      EXPECT_FALSE(m_rig.sheet.IsCancelEnabled());
      m_rig.sheet.RequestCancel();
    });
  };
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(m_rig.WaitForIdle());
  PumpPendingMessages();
  EXPECT_TRUE(requested);
  const std::string written = m_rig.line.AllWritten();
  EXPECT_EQ(written.find("flash\r"), written.rfind("flash\r"));  // the boot loader's only
  EXPECT_EQ(m_tester->State().bootLoaderVersion, "1.0.14");
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.20.300");
  EXPECT_EQ(m_rig.Status(), LoadString(res::IDS_ABORTED));
  EXPECT_TRUE(m_rig.sheet.IsEnded());
}

// At 38400 baud the port holds seconds of the image in its output queue
// (4 KB: some 24 records). After the user's Cancel or the boot loader's bell
// that rest is dropped at once: it never reaches the tester.
TEST_F(UpgradeSimTest, ACancelOrABellDropsWhatThePortStillHoldsOfTheImage) {
  const struct {
    const char* name;
    bool bell;
  } cases[] = {{"Cancel at the 60th record", false}, {"bell at the 60th record", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::UpgradeRig rig;
    rig.SetImages({{res::IDR_MAIN_IMAGE, zqtest::MainImage(300)}});
    sim::Options options = *sim::FindProfile("uptodate");
    options.start = sim::StartConsole::Monitor;
    options.identity.firmwareVersion = "2.20.300";
    if (c.bell) options.faults.bellAtRecord = 60;
    zqtest::PacedSimLine line(rig.clock, options);
    ScopedSerialPortOpener opener(line.Opener());
    std::atomic<int> recordsWritten = 0;
    line.onWrite = [&](const std::string& bytes) {
      if (!bytes.starts_with("S3")) return;
      if (++recordsWritten == 60 && !c.bell) rig.sheet.PostMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
    };
    ASSERT_TRUE(rig.OpenLink());
    rig.ShowUpgradePage();
    ASSERT_TRUE(rig.WaitForIdle());
    rig.app.m_link.ClosePort();  // as Back to the port page, or the end of the program
    const std::string received = line.ReceivedBytes();
    const std::string stream = received.substr(received.rfind("flash\r"));
    int recordsReceived = 0;
    for (std::size_t at = stream.find("S3"); at != std::string::npos; at = stream.find("S3", at + 1)) {
      ++recordsReceived;
    }
    // The records in the port's queue at that moment were dropped. (A Cancel
    // may be acted on before the worker writes the 61st record.)
    EXPECT_GE(recordsWritten.load(), 60);
    EXPECT_LE(recordsReceived, recordsWritten.load() - 15);
    EXPECT_LE(recordsReceived, 62) << recordsWritten.load();
    EXPECT_NE(line.State().firmwareVersion, "2.21.369");
  }
}

}  // namespace
