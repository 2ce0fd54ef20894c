// The upgrade page: its activation, page messages, end states, log and Cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

class UpgradePageTest : public testing::Test {
 protected:
  zqtest::UpgradeRig m_rig;
};

// A tester that never shows its boot prompt: the stage start stops, and the
// page says so as an abort does (no info text), with no button but Cancel
// and the reason in the log.
TEST_F(UpgradePageTest, AStopBeforeAnyStageEmptiesTheInfoAndSaysWhyInTheLog) {
  m_rig.app.m_link.ClosePort();
  m_rig.ShowUpgradePage();
  PumpPendingMessages();
  EXPECT_EQ(m_rig.Status(), LoadString(res::IDS_ABORTED));
  EXPECT_EQ(m_rig.Info(), "");
  EXPECT_EQ(m_rig.sheet.GetWizardButtons(), 0u);
  EXPECT_TRUE(m_rig.sheet.IsCancelEnabled());
  EXPECT_EQ(m_rig.page.GetEndState(), CUpgradePg::EndState::Stopped);
  EXPECT_EQ(m_rig.page.m_ctlProgress.GetState(), PBST_PAUSED);
  const std::string reason = m_rig.page.GetReason();
  EXPECT_TRUE(reason.starts_with("The Tester did not enter its boot loader within ")) << reason;
  EXPECT_TRUE(reason.ends_with(" s: nothing was changed.")) << reason;
  EXPECT_NE(m_rig.Log().find(reason), std::string::npos);
}

TEST_F(UpgradePageTest, TheEndStateFollowsTheFlagsFailureFirst) {
  const struct {
    bool failed, cancelled;
    int status;
    std::string info;
    DWORD buttons;
    UINT sound;
  } cases[] = {
      {true, true, res::IDS_UPGRADE_ERROR, LoadString(res::IDS_UPGRADE_FAILED), PSWIZB_BACK, MB_ICONEXCLAMATION},
      {true, false, res::IDS_UPGRADE_ERROR, LoadString(res::IDS_UPGRADE_FAILED), PSWIZB_BACK, MB_ICONEXCLAMATION},
      {false, true, res::IDS_ABORTED, "", PSWIZB_FINISH, MB_ICONEXCLAMATION},
      // The idle page's line is silent: nothing confirms the upgrade.
      {false, false, res::IDS_UPGRADE_UNCONFIRMED, LoadString(res::IDS_UNCONFIRMED_INFO), PSWIZB_BACK | PSWIZB_FINISH,
       MB_ICONEXCLAMATION},
  };
  m_rig.ShowIdlePage();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "failed " << c.failed << ", cancelled " << c.cancelled);
    TransferJob.bFailed.store(c.failed);
    TransferJob.bCancel.store(c.cancelled);
    m_rig.page.PostMessage(WM_UPG_FINISHED);
    PumpPendingMessages();
    EXPECT_EQ(m_rig.Status(), LoadString(c.status));
    EXPECT_EQ(m_rig.Info(), c.info);
    EXPECT_EQ(m_rig.sheet.GetWizardButtons(), c.buttons);
    EXPECT_EQ(m_rig.ui.beeps.back(), c.sound);
  }
}

// After the main stage the tester is identified again: what it reports
// decides between success and failure. An answer that is no report is shown
// and asked again for up to 30 s (a tester still installing, or restarting);
// a tester that never answers leaves the upgrade not confirmed.
TEST_F(UpgradePageTest, TheTesterIsAskedForItsVersionAfterTheUpgrade) {
  const std::string packaged = "FW_VERSION=2.21.369\r\nBUILD_DATE=x\r\n";
  const struct {
    const char* name;
    std::vector<std::string> answers;  // to the probes in turn (the last repeats); empty: silence
    std::vector<std::string> reports;  // to "info" in turn (the last repeats)
    int status;
    std::string info;
    CUpgradePg::Verification verification;
    bool askedAgain;
  } cases[] = {
      {"the packaged version",
       {"\r\nMon>"},
       {packaged},
       res::IDS_UPDATE_COMPLETE,
       LoadString(res::IDS_UPGRADED) + "\n" + Format(LoadString(res::IDS_VERIFIED), {"2.21.369"}),
       CUpgradePg::Verification::Verified,
       false},
      {"the old version",
       {"\r\nMon>"},
       {"FW_VERSION=2.20.300\r\nBUILD_DATE=x\r\n"},
       res::IDS_UPGRADE_ERROR,
       LoadString(res::IDS_UPGRADE_FAILED) + "\n" +
           Format(LoadString(res::IDS_VERIFY_MISMATCH), {"2.20.300", "2.21.369"}),
       CUpgradePg::Verification::OtherVersion,
       false},
      {"no image",
       {"\r\nNo image present\r\nboot>"},
       {""},
       res::IDS_UPGRADE_ERROR,
       LoadString(res::IDS_UPGRADE_FAILED) + "\n" + LoadString(res::IDS_VERIFY_NO_IMAGE),
       CUpgradePg::Verification::NoImage,
       false},
      {"line noise, then the report",
       {"\xFE\xF8", "", "\r\nMon>"},
       {packaged},
       res::IDS_UPDATE_COMPLETE,
       LoadString(res::IDS_UPGRADED) + "\n" + Format(LoadString(res::IDS_VERIFIED), {"2.21.369"}),
       CUpgradePg::Verification::Verified,
       true},
      {"a partial report, then the whole one",
       {"\r\nMon>"},
       {"FW_VERSION=2.2", packaged},
       res::IDS_UPDATE_COMPLETE,
       LoadString(res::IDS_UPGRADED) + "\n" + Format(LoadString(res::IDS_VERIFIED), {"2.21.369"}),
       CUpgradePg::Verification::Verified,
       true},
      {"no answer",
       {""},
       {""},
       res::IDS_UPGRADE_UNCONFIRMED,
       LoadString(res::IDS_UNCONFIRMED_INFO),
       CUpgradePg::Verification::NoAnswer,
       false},
  };
  m_rig.app.m_nPkgMajor = 2;
  m_rig.app.m_nPkgMinor = 21;
  m_rig.app.m_nPkgBuild = 369;
  m_rig.ShowIdlePage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_rig.ClearRecords();
    m_rig.page.m_ctlLog.SetWindowText("");
    std::size_t probes = 0;
    std::size_t reports = 0;
    m_rig.respond = [&](zqtest::FakeLine& line, const std::string& bytes) {
      const auto next = [](const std::vector<std::string>& texts, std::size_t& used) {
        return texts[std::min(used++, texts.size() - 1)];
      };
      if (bytes == "\n\x03\n") {
        if (const std::string answer = next(c.answers, probes); !answer.empty()) line.Feed(answer);
      }
      if (bytes == "info\n") line.Feed(next(c.reports, reports) + "\r\n");
    };
    const auto started = m_rig.clock.Now();
    m_rig.page.PostMessage(WM_UPG_FINISHED);
    PumpPendingMessages();
    const auto took = m_rig.clock.Now() - started;
    EXPECT_EQ(m_rig.page.GetVerification(), c.verification);
    EXPECT_EQ(m_rig.Status(), LoadString(c.status));
    EXPECT_EQ(m_rig.Info(), c.info);
    const DWORD buttons = c.status == res::IDS_UPGRADE_ERROR         ? PSWIZB_BACK
                          : c.status == res::IDS_UPGRADE_UNCONFIRMED ? PSWIZB_BACK | PSWIZB_FINISH
                                                                     : PSWIZB_FINISH;
    EXPECT_EQ(m_rig.sheet.GetWizardButtons(), buttons);
    const std::string note = LoadString(res::IDS_VERIFY_NO_REPORT);
    EXPECT_EQ(m_rig.Log().find(note.substr(1, note.size() - 2)) != std::string::npos, c.askedAgain) << m_rig.Log();
    if (c.verification == CUpgradePg::Verification::NoAnswer) {
      // Probed until the limit, and not much longer (one more probe at most).
      EXPECT_GE(took, kVerifyTimeLimit);
      EXPECT_LT(took, kVerifyTimeLimit + 5s);
    }
  }
}

TEST_F(UpgradePageTest, ProgressMovesTheBarAndShowsAStatusOnlyWhenGiven) {
  m_rig.ShowIdlePage();
  m_rig.page.m_ctlProgress.SetRange32(0, 1000);
  m_rig.page.PostMessage(WM_UPG_PROGRESS, 400, 0);
  PumpPendingMessages();
  EXPECT_EQ(m_rig.page.m_ctlProgress.GetPos(), 400);
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade aborted");  // what the idle page had
  m_rig.page.PostMessage(WM_UPG_PROGRESS, 5000, res::IDS_CYCLE_POWER);
  PumpPendingMessages();
  EXPECT_EQ(m_rig.page.m_ctlProgress.GetPos(), 1000);  // a full bar
  // The request to cycle the power says how long the wizard waits for it.
  EXPECT_EQ(m_rig.Status(),
            LoadString(res::IDS_CYCLE_POWER) + "  " + Format(LoadString(res::IDS_CYCLE_POWER_WAIT), {10}));
  m_rig.page.SendMessage(WM_UPG_INSTALLING);
  EXPECT_EQ(m_rig.Status(), LoadString(res::IDS_INSTALLING));
}

// Cancel is disabled while the boot loader is rewritten: its waits say what
// the wizard waits for and how long at most, and once the stage has failed
// the bar stops where the stream stopped, red, with no time left.
TEST_F(UpgradePageTest, TheBootLoaderStagesWaitsSayHowLongTheyMayLast) {
  m_rig.ShowIdlePage();
  TransferJob.bBootLoader = true;
  m_rig.page.m_ctlProgress.SetRange32(0, 1000);
  m_rig.page.m_ctlProgress.SetState(PBST_NORMAL);
  m_rig.page.SendMessage(WM_UPG_INSTALLING);
  EXPECT_EQ(m_rig.Status(),
            LoadString(res::IDS_INSTALLING) + "  " + Format(LoadString(res::IDS_BOOT_INSTALL_WAIT), {62, 15}));
  m_rig.page.PostMessage(WM_UPG_PROGRESS, 300, 0);
  PumpPendingMessages();
  // The bell: the worker has failed the transfer 400 bytes in.
  TransferJob.failure.nTaken = 400;
  TransferJob.bFailed.store(true);
  TransferJob.bCancel.store(true);
  for (const WPARAM position : {WPARAM{400}, WPARAM{0}, WPARAM{50}, WPARAM{1000}}) {
    m_rig.page.PostMessage(WM_UPG_PROGRESS, position, 0);  // stream, install wait, estimate, end
    PumpPendingMessages();
    EXPECT_EQ(m_rig.page.m_ctlProgress.GetPos(), 400);
    EXPECT_EQ(m_rig.page.m_ctlProgress.GetState(), PBST_ERROR);
  }
  EXPECT_EQ(m_rig.Status(), Format(LoadString(res::IDS_BOOT_FAILED_WAIT), {16}));
  BeginTransfer(TransferJob, false);
}

TEST_F(UpgradePageTest, LogAppendsGoToTheEndWhateverTheUserTyped) {
  m_rig.ShowIdlePage();
  m_rig.page.AppendLog("first\n");
  m_rig.page.m_ctlLog.SetSel(0, 0);
  m_rig.page.m_ctlLog.ReplaceSel("typed ");
  std::thread worker([this] { m_rig.page.AppendLog("second"); });  // waits until the UI thread has done it
  std::atomic<bool> appended = false;
  std::thread watcher([&] {
    worker.join();
    appended = true;
    WakeUiThread();
  });
  EXPECT_TRUE(zqtest::PumpUntil([&] { return appended.load(); }, 10s));
  watcher.join();
  EXPECT_EQ(m_rig.Log(), "typed first\nsecond");
}

// The log can be kept: its menu saves it to a file with a header that names
// the package, the port, the outcome and its reason, then the log itself, in
// UTF-8; a Cancel of the dialog writes nothing; a folder that cannot take
// the file says so.
TEST_F(UpgradePageTest, TheLogIsSavedWithAHeaderThatNamesTheOutcome) {
  const zqtest::TempDir folder;
  m_rig.sheet.SetTitle(LoadString(res::IDS_SHEET_TITLE));
  m_rig.app.m_strPortName = "Fake (ttyFAKE0)";
  m_rig.app.m_strPortPath = "/dev/ttyFAKE0";
  m_rig.app.m_link.ClosePort();
  m_rig.ShowUpgradePage();  // the stop: a reason line in the log
  PumpPendingMessages();
  m_rig.page.AppendLog("Mon>\xE9\x07\r\n");
  m_rig.ui.savePath = folder.File("upgrade.log");
  m_rig.page.SendMessage(WM_COMMAND, MakeWParam(res::IDM_LOG_SAVE, 0));
  ASSERT_EQ(m_rig.ui.saveSuggestions.size(), 1u);
  EXPECT_TRUE(m_rig.ui.saveSuggestions[0].starts_with("zq-upgrade-unknown-")) << m_rig.ui.saveSuggestions[0];
  EXPECT_TRUE(m_rig.ui.saveSuggestions[0].ends_with(".log"));
  std::ifstream saved(folder.File("upgrade.log"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  saved.close();  // Windows removes no file that is open
  for (const std::string& line :
       {std::string("Package: 2.21.369\n"), std::string("Port: Fake (ttyFAKE0) (/dev/ttyFAKE0)\n"),
        std::string("Tester serial number: unknown\n"), "Outcome: " + LoadString(res::IDS_ABORTED) + "\n",
        "Reason: " + m_rig.page.GetReason() + "\n", "\n" + m_rig.page.GetReason() + "\nMon>\xC3\xA9\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
  }
  EXPECT_TRUE(text.starts_with("ZQ Firmware Upgrade Wizard: upgrade log\nDate: ")) << text;

  m_rig.ui.savePath = "";  // Cancel
  std::filesystem::remove(folder.File("upgrade.log"));
  m_rig.page.SendMessage(WM_COMMAND, MakeWParam(res::IDM_LOG_SAVE, 0));
  EXPECT_FALSE(std::filesystem::exists(folder.File("upgrade.log")));
  EXPECT_TRUE(m_rig.ui.boxes.empty());

  m_rig.ui.savePath = folder.File("no such folder/upgrade.log");
  m_rig.page.SendMessage(WM_COMMAND, MakeWParam(res::IDM_LOG_SAVE, 0));
  ASSERT_EQ(m_rig.ui.boxes.size(), 1u);
  EXPECT_TRUE(m_rig.ui.boxes[0].text.starts_with("The upgrade log could not be saved to ")) << m_rig.ui.boxes[0].text;
  EXPECT_EQ(m_rig.ui.boxes[0].type, MB_OK | MB_ICONERROR);
}

TEST_F(UpgradePageTest, CancelWithoutAWorkerClosesAtOnce) {
  m_rig.ShowIdlePage();
  m_rig.sheet.CancelByGesture();  // nothing is being written: no question
  EXPECT_TRUE(m_rig.sheet.IsEnded());
  EXPECT_TRUE(m_rig.ui.boxes.empty());
  EXPECT_TRUE(TransferJob.bCancel.load());
}

TEST_F(UpgradePageTest, CancelDuringTheStreamWaitsForTheWorkerAndShowsTheAbort) {
  m_rig.SetImages({{res::IDR_MAIN_IMAGE, "S1\r\nS2\r\nS3\r\nS9\r\n"}});
  ASSERT_TRUE(m_rig.OpenLink());
  m_rig.line.QueueRead("boot>");
  m_rig.line.QueueRead("boot>");
  // A slow line: the second line is still going out when the user cancels.
  std::atomic<bool> onSlowLine = false;
  bool waitCursorAtFlash = false;
  m_rig.respond = [&](zqtest::FakeLine&, const std::string& bytes) {
    // The stage start keeps the window busy: the wait cursor shows.
    if (bytes == "flash\r") waitCursorAtFlash = IsWaitCursorShown();
    if (bytes != "S2\r") return;
    onSlowLine = true;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!TransferJob.bCancel.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
  };
  m_rig.ShowUpgradePage();
  ASSERT_TRUE(zqtest::PumpUntil([&] { return onSlowLine.load(); }, 10s));
  EXPECT_TRUE(waitCursorAtFlash);
  EXPECT_FALSE(IsWaitCursorShown());  // not while the stage runs
  // While the stage runs: the info, and no button but Cancel.
  EXPECT_EQ(m_rig.Info(), LoadString(res::IDS_BEING_UPGRADED));
  EXPECT_EQ(m_rig.sheet.GetWizardButtons(), 0u);
  EXPECT_TRUE(m_rig.sheet.IsCancelEnabled());
  // Escape or the window's close button asks first, No the default; No
  // keeps the stage going.
  m_rig.ui.answers = {IDNO};
  m_rig.sheet.CancelByGesture();
  ASSERT_EQ(m_rig.ui.boxes.size(), 1u);
  EXPECT_EQ(m_rig.ui.boxes[0].text, LoadString(res::IDS_STOP_QUESTION));
  EXPECT_EQ(m_rig.ui.boxes[0].type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_FALSE(m_rig.sheet.IsEnded());
  EXPECT_FALSE(TransferJob.bCancel.load());
  m_rig.ui.boxes.clear();
  // The Cancel button itself does not ask.
  m_rig.sheet.PressButton(PSBTN_CANCEL);
  EXPECT_FALSE(IsThreadAlive(hWorkerThread));
  EXPECT_TRUE(m_rig.sheet.IsEnded());
  ASSERT_GE(m_rig.ui.boxes.size(), 1u);
  for (const zqtest::ShownBox& box : m_rig.ui.boxes) {
    EXPECT_EQ(box.text, LoadString(res::IDS_CANCELLED));
    EXPECT_EQ(box.type, MB_OK);
  }
  PumpPendingMessages();
  EXPECT_EQ(m_rig.line.AllWritten().substr(m_rig.line.AllWritten().find("flash\r")), "flash\rS1\rS2\r");
  EXPECT_EQ(m_rig.Status(), "Firmware upgrade aborted");
  EXPECT_EQ(m_rig.ui.buttons.back(), PSWIZB_FINISH);
  // The abort: yellow where the stream stopped, and why in the log.
  EXPECT_EQ(m_rig.page.m_ctlProgress.GetState(), PBST_PAUSED);
  EXPECT_LT(m_rig.page.m_ctlProgress.GetPos(), 16);  // not the full bar: the image has 16 bytes
  EXPECT_TRUE(m_rig.page.GetReason().starts_with("The main firmware stage was cancelled after "))
      << m_rig.page.GetReason();
}

}  // namespace
