#include "pages/upgrade_pg.h"

#include "app/zq_upgrade_app.h"
#include "engine/firmware_stream.h"
#include "engine/hipot.h"
#include "engine/sequencer.h"
#include "engine/transfer_job.h"
#include "package/package_header.h"
#include "pages/identification.h"
#include "pages/progress_meter.h"
#include "pages/tester_probe.h"
#include "platform/clock.h"
#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/tester_commands.h"

using namespace platform;

namespace {

// The packaged firmware's version as the tester would report it.
std::string PackagedVersion() {
  const CZQUpgradeApp& app = App();
  return std::to_string(app.m_nPkgMajor) + "." + std::to_string(app.m_nPkgMinor) + "." +
         std::to_string(app.m_nPkgBuild);
}

}  // namespace

CUpgradePg::CUpgradePg() : CPropertyPage(res::IDD_UPGRADE) {}

CUpgradePg::~CUpgradePg() {
  m_bStopped = true;
  if (TransferJob.pPage != this) return;
  TransferJob.bCancel.store(true);
  // Its log appends and messages are still handled while it finishes.
  while (IsThreadAlive(hWorkerThread)) PumpMessage();
}

std::span<const MessageMapEntry> CUpgradePg::GetMessageMap() const {
  static const MessageMapEntry entries[] = {
      platform::OnMessage(WM_UPG_PROGRESS, &CUpgradePg::OnProgress),
      platform::OnMessage(WM_UPG_INSTALLING, &CUpgradePg::OnInstalling),
      platform::OnMessage(WM_UPG_FINISHED, &CUpgradePg::OnFinished),
      platform::OnMessage(WM_UPG_NEXT_STAGE, &CUpgradePg::OnNextStage),
  };
  return entries;
}

void CUpgradePg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, res::IDC_PROGRESS, m_ctlProgress);
  DDX_Control(pDX, res::IDC_LOG, m_ctlLog);
  DDX_Control(pDX, res::IDC_STATUS, m_ctlStatus);
  DDX_Text(pDX, res::IDC_STATIC, m_strInfo);
}

BOOL CUpgradePg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_ctlLog.SetBackgroundColor(SystemColor::ButtonFace);
  // The bar's text: amount, rate and time left of the image on its way.
  m_ctlProgress.SetTextSource(progress::MeteredBarText());
  return TRUE;
}

BOOL CUpgradePg::OnSetActive() {
  m_strInfo = LoadString(res::IDS_BEING_UPGRADED);
  UpdateData(FALSE);
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, 0);
  // Every activation is a new run: a failure of an earlier run is
  // forgotten, and the Hipot stage runs again when it is due.
  m_bStageFailed = false;
  m_bStopped = false;
  m_nInstalledBootBuild = 0;
  m_verification = Verification::NotRun;
  m_strVerifyReport.clear();
  // The package's boot loader build is constant data, read afresh for each
  // run: a run offers the boot loader update at most once (the end of its
  // boot loader stage clears the build), but a retry after a failed or
  // skipped stage offers it again while the tester's is older.
  ReadPackageBootBuild();
  m_ctlProgress.SetState(PBST_NORMAL);
  if (App().m_hipot.bUpgrade) {
    StartHipotUpgrade(this);
  } else {
    StartFirmwareUpgrade(this);
  }
  CPropertyPage::OnSetActive();
  return TRUE;
}

BOOL CUpgradePg::OnKillActive() { return CPropertyPage::OnKillActive(); }

void CUpgradePg::OnCancel() {
  // From here on the end of a stage starts nothing: the user has asked to
  // stop, and the box below tells them to switch the tester off.
  m_bStopped = true;
  TransferJob.bCancel.store(true);
  // The worker finishes its chunk and its install wait; meanwhile its log
  // appends and messages must still be handled here.
  while (IsThreadAlive(hWorkerThread)) {
    PumpMessage();
    AfxMessageBox(LoadString(res::IDS_CANCELLED), MB_OK);
  }
  CPropertyPage::OnCancel();
}

void CUpgradePg::AppendLog(const char* text) {
  InvokeOnUiThread([this, text] {
    m_ctlLog.SetSel(m_ctlLog.GetTextLength(), m_ctlLog.GetTextLength());
    m_ctlLog.ReplaceSel(text, false);
  });
}

LRESULT CUpgradePg::OnProgress(WPARAM wParam, LPARAM lParam) {
  m_ctlProgress.SetPos(static_cast<int>(wParam));
  if (lParam == 0) return 0;
  std::string status = LoadString(static_cast<int>(lParam));
  // The request to cycle the power says how long the wizard waits for it.
  if (lParam == res::IDS_CYCLE_POWER) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(kPowerCycleWaitLimit).count();
    status += "  " + Format(LoadString(res::IDS_CYCLE_POWER_WAIT), {static_cast<int>(minutes)});
  }
  m_ctlStatus.SetWindowText(status);
  return 0;
}

LRESULT CUpgradePg::OnInstalling(WPARAM, LPARAM) {
  m_ctlStatus.SetWindowText(LoadString(res::IDS_INSTALLING));
  return 0;
}

LRESULT CUpgradePg::OnFinished(WPARAM, LPARAM) {
  ShowEndState();
  return 0;
}

void CUpgradePg::ShowEndState() {
  const bool failed = TransferJob.bFailed.load() || m_bStageFailed;
  const bool aborted = TransferJob.bCancel.load() || m_bStopped || GetSheet()->IsCancelPending();
  std::string strFound;
  if (!failed && !aborted) m_verification = VerifyTester(strFound);

  int statusId = res::IDS_UPDATE_COMPLETE;
  DWORD buttons = PSWIZB_FINISH;
  UINT sound = MB_OK;
  const bool wrongFirmware = m_verification == Verification::OtherVersion || m_verification == Verification::NoImage;
  if (failed || wrongFirmware) {
    statusId = res::IDS_UPGRADE_ERROR;
    m_strInfo = LoadString(res::IDS_UPGRADE_FAILED);
    buttons = PSWIZB_BACK;
    sound = MB_ICONEXCLAMATION;
    m_ctlProgress.SetState(PBST_ERROR);
  } else if (aborted) {
    statusId = res::IDS_ABORTED;
    m_strInfo.clear();
    sound = MB_ICONEXCLAMATION;
    m_ctlProgress.SetState(PBST_PAUSED);
  } else if (m_verification == Verification::NoAnswer) {
    // Nothing confirmed the firmware: the tester may hold it, or may have
    // lost power halfway through its install. Back leads to the
    // identification page, which shows what it runs once it answers again.
    statusId = res::IDS_UPGRADE_UNCONFIRMED;
    m_strInfo = LoadString(res::IDS_UNCONFIRMED_INFO);
    buttons = PSWIZB_BACK | PSWIZB_FINISH;
    sound = MB_ICONEXCLAMATION;
    m_ctlProgress.SetState(PBST_PAUSED);
  } else {
    m_strInfo = LoadString(res::IDS_UPGRADED);
  }
  switch (m_verification) {
    case Verification::NotRun:
    case Verification::NoAnswer:
      break;
    case Verification::Verified:
      m_strInfo += "\n" + Format(LoadString(res::IDS_VERIFIED), {strFound});
      break;
    case Verification::OtherVersion:
      m_strInfo += "\n" + Format(LoadString(res::IDS_VERIFY_MISMATCH), {strFound, PackagedVersion()});
      break;
    case Verification::NoImage:
      m_strInfo += "\n" + LoadString(res::IDS_VERIFY_NO_IMAGE);
      break;
  }
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, buttons);
  MessageBeep(sound);
  m_ctlStatus.SetWindowText(LoadString(statusId));
  UpdateData(FALSE);
  Invalidate(true);
}

CUpgradePg::Verification CUpgradePg::VerifyTester(std::string& strFound) {
  serial::TesterLink& link = App().m_link;
  m_ctlStatus.SetWindowText(LoadString(res::IDS_VERIFYING));
  m_ctlStatus.UpdateWindow();
  // The main stage left the link streaming; the probe waits for answers.
  link.SetTimeoutProfile(serial::TimeoutProfile::Interactive);
  const CZQUpgradeApp& app = App();
  const identification::FirmwareVersion packaged{app.m_nPkgMajor, app.m_nPkgMinor, app.m_nPkgBuild};
  const TimePoint deadline = Now() + kVerifyTimeLimit;
  for (;;) {
    std::string strReport;
    const identification::ProbeResult result = identification::ProbeTester(link, strReport);
    if (result == identification::ProbeResult::NoImage) return Verification::NoImage;
    if (result == identification::ProbeResult::Report) {
      strFound = identification::ReadTesterInfo(strReport).strFwVersion;
      if (const auto version = identification::ReadFirmwareVersion(strFound)) {
        m_strVerifyReport = strReport;
        return *version == packaged ? Verification::Verified : Verification::OtherVersion;
      }
    }
    // Line noise, a partial report, a console still busy: shown as it came,
    // and asked again while there is time.
    const bool again = Now() < deadline && !GetSheet()->IsCancelPending();
    if (!strReport.empty()) {
      AppendLog(strReport.c_str());
      if (again) AppendLog(LoadString(res::IDS_VERIFY_NO_REPORT).c_str());
    }
    if (!again) return Verification::NoAnswer;
    Sleep(kVerifyRetryWait);
  }
}

LRESULT CUpgradePg::OnNextStage(WPARAM, LPARAM) {
  CZQUpgradeApp& app = App();
  // The stage that ended here is remembered if it failed: the run goes on
  // with the main firmware, but cannot end in success any more.
  if (TransferJob.bFailed.load()) m_bStageFailed = true;
  // A boot loader stage that went through gave the tester the package's
  // build; the sequencer looks for it in the boot loader's greeting.
  m_nInstalledBootBuild = TransferJob.bBootLoader && !TransferJob.bFailed.load() ? app.m_nPkgBootBuild : 0;
  GetSheet()->EnableCancel(true);
  app.m_link.SendText(serial::tester_commands::kInterrupt);
  app.m_nPkgBootBuild = 0;
  app.m_link.SetTimeoutProfile(serial::TimeoutProfile::Interactive);
  // A Cancel pressed while the stage ran (its worker does not stop in the
  // Hipot copy and flash), one given while Cancel was disabled (the boot
  // loader stage) and pressed only now that it is enabled again, or a sheet
  // that has ended, starts nothing more: the main firmware stays untouched.
  if (m_bStopped || GetSheet()->IsCancelPending() || GetSheet()->IsEnded()) {
    ShowEndState();
    return 0;
  }
  StartFirmwareUpgrade(this);
  return 0;
}
