// Whole upgrades in real time: the upgrade page, the sequencer and the
// workers on the real termios link, with the simulated tester on a
// pseudo-terminal at the far end.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "serial/tester_commands.h"
#include "sim/line_simulator.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

const std::string kMainImage = zqtest::MainImage(60);
const std::string kBootImage = zqtest::BootLoaderImage(12);
const std::string kHipotImage = zqtest::HipotImage(4000);
// Each stage waits at least two install polls of 2 s; the rest is short.
constexpr std::chrono::milliseconds kRunTimeout = 40s;

class UpgradeE2eTest : public testing::Test {
 protected:
  UpgradeE2eTest() : m_wasHeadless(IsHeadless()) {
    SetHeadless(true);
    zqtest::ResetTransferRecord();
    m_sheet.AddPage(&m_firstPage);
    m_sheet.AddPage(&m_page);
    m_sheet.SetWizardMode();
  }

  ~UpgradeE2eTest() override {
    if (IsThreadAlive(hWorkerThread)) {
      TransferJob.bCancel.store(true);
      zqtest::WaitForWorker(kRunTimeout);
    }
    hWorkerThread.reset();
    PumpPendingMessages();
    SetHeadless(m_wasHeadless);
  }

  // Starts the simulated tester of `profile`, at its monitor as the
  // identification page leaves it and with short install times, and opens
  // the link to it.
  void Connect(const char* profile, const std::function<void(sim::Options&)>& adjust = {}) {
    sim::Options options = *sim::FindProfile(profile);
    options.start = sim::StartConsole::Monitor;
    options.timing.install = 300ms;
    options.timing.bootPatch = 500ms;
    options.timing.hipotTransfer = 1000ms;
    options.timing.hipotFlash = 500ms;
    if (adjust) adjust(options);
    m_tester = std::make_unique<sim::PtySimulator>(options);
    std::string error;
    ASSERT_TRUE(m_tester->Start(&error)) << error;
    m_app.m_nPkgBootBuild = 14;
    // The test package's version (test_package.h), which the tester must
    // report afterwards.
    m_app.m_nPkgMajor = 2;
    m_app.m_nPkgMinor = 21;
    m_app.m_nPkgBuild = 369;
    ASSERT_TRUE(m_app.m_link.OpenPort(m_tester->PortPath(), "ZQ Tester Simulator"));
  }

  void Run() {
    m_sheet.Create();
    m_sheet.PressButton(PSBTN_NEXT);
    ASSERT_TRUE(zqtest::WaitForIdle(kRunTimeout));
  }

  std::string Status() const { return m_page.m_ctlStatus.GetWindowText(); }

  // What the tester reports now, asked through the program's link.
  std::string InfoReport() {
    m_app.m_link.SetTimeoutProfile(serial::TimeoutProfile::Interactive);
    m_app.m_link.SendText(serial::tester_commands::kInfo);
    Sleep(250ms);
    std::string reply;
    m_app.m_link.ReadReply(reply);
    return reply;
  }

  void ExpectFailureState() {
    EXPECT_EQ(Status(), "Firmware upgrade error");
    EXPECT_EQ(m_page.GetDlgItem(res::IDC_STATIC)->GetWindowText(), LoadString(res::IDS_UPGRADE_FAILED));
    EXPECT_EQ(m_sheet.GetWizardButtons(), PSWIZB_BACK);
  }

  bool m_wasHeadless;
  zqtest::ScopedImages m_images{{{res::IDR_MAIN_IMAGE, kMainImage},
                                 {res::IDR_BOOT_IMAGE, kBootImage},
                                 {res::IDR_HIPOT_VARIANT1, kHipotImage},
                                 {res::IDR_HIPOT_OTHER, kHipotImage}}};
  std::unique_ptr<sim::PtySimulator> m_tester;
  std::vector<std::string> m_events;
  zqtest::RigUiRecorder m_ui{m_events};
  CZQUpgradeApp m_app;
  CPropertyPage m_firstPage{res::IDD_ANALYZER};
  zqtest::RecordingUpgradePage m_page{m_events};
  CPropertySheet m_sheet;
};

TEST_F(UpgradeE2eTest, AnOldTesterIsUpgradedBootLoaderFirst) {
  // At the line's own pace, the last lines are still in the terminal's buffer
  // when the stream ends.
  Connect("demo", [](sim::Options& options) { options.lineRate = true; });
  m_ui.answers = {IDYES};
  Run();
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, LoadString(res::IDS_CONSENT));
  EXPECT_EQ(Status(), "Firmware update complete. ");
  EXPECT_EQ(m_sheet.GetWizardButtons(), PSWIZB_FINISH);
  EXPECT_NE(m_tester->ReceivedBytes().find("flash\r" + zqtest::WithoutLineFeeds(kBootImage)), std::string::npos);
  EXPECT_TRUE(zqtest::SameBytes(m_tester->LastFlashBytes(), zqtest::WithoutLineFeeds(kMainImage)));
  EXPECT_EQ(m_tester->State().bootLoaderVersion, "1.0.14");
  EXPECT_TRUE(serial::ReplyContains(InfoReport(), "FW_VERSION=2.21.369\r"));
}

TEST_F(UpgradeE2eTest, TheBellDuringTheMainStreamEndsInTheErrorState) {
  Connect("bell", [](sim::Options& options) { options.faults.bellAtRecord = 30; });
  Run();
  ExpectFailureState();
  EXPECT_EQ(m_tester->State().flashRecords, 30u);  // nothing was sent after the bad line
}

TEST_F(UpgradeE2eTest, ADisconnectMidStreamEndsInTheErrorStateNeverInSuccess) {
  Connect("bell", [](sim::Options& options) {
    options.faults.bellAtRecord = 0;
    options.faults.disconnectAfterBytes = 4000;
  });
  Run();
  EXPECT_TRUE(m_tester->IsUnplugged());
  ExpectFailureState();
}

TEST_F(UpgradeE2eTest, CancelMidStreamShowsTheNoticeAndEndsAborted) {
  Connect("bell", [](sim::Options& options) {
    options.faults.bellAtRecord = 0;
    options.lineRate = true;  // about 3 s for the image
  });
  m_sheet.Create();
  m_sheet.PressButton(PSBTN_NEXT);
  ASSERT_TRUE(zqtest::PumpUntil([&] { return m_tester->State().flashRecords >= 10; }, kRunTimeout));
  m_sheet.PressButton(PSBTN_CANCEL);
  EXPECT_FALSE(IsThreadAlive(hWorkerThread));
  EXPECT_TRUE(m_sheet.IsEnded());
  ASSERT_FALSE(m_ui.boxes.empty());
  EXPECT_EQ(m_ui.boxes[0].text, LoadString(res::IDS_CANCELLED));
  PumpPendingMessages();
  EXPECT_EQ(Status(), "Firmware upgrade aborted");
  EXPECT_EQ(m_sheet.GetWizardButtons(), PSWIZB_FINISH);
  EXPECT_LT(m_tester->State().flashRecords, 63u);
}

TEST_F(UpgradeE2eTest, ATesterWithAnOldHipotCpuGetsTheHipotStageThenTheMainStage) {
  Connect("hipot", [](sim::Options& options) { options.identity.bootLoaderVersion = "1.0.14"; });
  m_app.m_hipot = {TRUE, 20};
  Run();
  EXPECT_EQ(Status(), "Firmware update complete. ");
  EXPECT_EQ(m_tester->State().hipotVersion, "1.1.21");
  EXPECT_TRUE(zqtest::SameBytes(m_tester->LastFlashBytes(), zqtest::WithoutLineFeeds(kMainImage)));
  EXPECT_TRUE(serial::ReplyContains(InfoReport(), "FW_VERSION=2.21.369\r"));
}

TEST_F(UpgradeE2eTest, AHipotTransferWithoutSuccessRunsTheMainStageAndEndsInFailure) {
  Connect("hipotfail");
  m_app.m_hipot = {TRUE, 20};
  Run();
  EXPECT_EQ(m_tester->State().hipotVersion, "1.1.20");
  EXPECT_EQ(m_tester->State().firmwareVersion, "2.21.369");  // the main stage ran
  ExpectFailureState();
}

}  // namespace
