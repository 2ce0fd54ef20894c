#include "pages/upgrade_pg.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <utility>

#include "app/zq_upgrade_app.h"
#include "engine/firmware_stream.h"
#include "engine/hipot.h"
#include "engine/sequencer.h"
#include "engine/transfer_job.h"
#include "package/package_header.h"
#include "pages/analyzer_pg.h"
#include "pages/identification.h"
#include "pages/progress_meter.h"
#include "pages/tester_probe.h"
#include "pages/upgrade_log.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/tester_commands.h"

using namespace platform;

namespace {

// The log's error colour: the dark red of the identification's verdicts.
constexpr std::uint8_t kErrorRed = 128;

// The packaged firmware's version as the tester would report it.
std::string PackagedVersion() {
  const CZQUpgradeApp& app = App();
  return std::to_string(app.m_nPkgMajor) + "." + std::to_string(app.m_nPkgMinor) + "." +
         std::to_string(app.m_nPkgBuild);
}

// Seconds, rounded up, of `polls` polls `pace` apart.
int PollSeconds(int polls, Milliseconds pace) { return static_cast<int>((polls * pace.count() + 999) / 1000); }

// The tester as the identification page of this sheet found it, if it did.
const identification::TesterInfo* TesterFound(const CPropertySheet* sheet) {
  if (!sheet) return nullptr;
  for (int index = 0; index < sheet->GetPageCount(); ++index) {
    if (const auto* page = dynamic_cast<const CAnalyzerPg*>(sheet->GetPage(index))) return &page->GetTesterInfo();
  }
  return nullptr;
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
      platform::OnCommand(res::IDM_LOG_COPY_ALL, 0, &CUpgradePg::OnCopyAllLog),
      platform::OnCommand(res::IDM_LOG_SAVE, 0, &CUpgradePg::OnSaveLog),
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
  m_ctlLog.SetContextCommands({{static_cast<UINT>(res::IDM_LOG_COPY_ALL), LoadString(res::IDS_LOG_COPY_ALL)},
                               {static_cast<UINT>(res::IDM_LOG_SAVE), LoadString(res::IDS_LOG_SAVE)}});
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
  m_endState = EndState::Running;
  m_run = {};
  m_strReason.clear();
  if (const identification::TesterInfo* found = TesterFound(GetSheet())) {
    m_run.strFirmwareBefore = found->strFwVersion;
    m_run.strHipotBefore = found->strHipotVersion;
  }
  m_run.strPackagedVersion = PackagedVersion();
  m_run.verifyLimit = kVerifyTimeLimit;
  m_strVerifyReport.clear();
  // The package's boot loader build is constant data, read afresh for each
  // run: a run offers the boot loader update at most once (the end of its
  // boot loader stage clears the build), but a retry after a failed or
  // skipped stage offers it again while the tester's is older.
  ReadPackageBootBuild();
  StartStage(App().m_hipot.bUpgrade ? StartHipotUpgrade : StartFirmwareUpgrade);
  CPropertyPage::OnSetActive();
  return TRUE;
}

void CUpgradePg::StartStage(void (*starter)(CUpgradePg*)) {
  // A new stage's bar starts in its normal look, from its own start.
  m_ctlProgress.SetState(PBST_NORMAL);
  m_bInstallWait = false;
  m_nStopPos = 0;
  m_bFailureWaitShown = false;
  m_run.stop = reason::RunStop::None;
  {
    // The stage start keeps the window busy for a second or more: a click
    // that cannot act now is not a mystery.
    const CWaitCursor wait;
    starter(this);
  }
  if (m_run.stop != reason::RunStop::None) ShowStop();
}

void CUpgradePg::NoteStageStopped(StageStop stop, Milliseconds waited) {
  m_run.stop = stop == StageStop::NoBootPrompt ? reason::RunStop::NoBootPrompt : reason::RunStop::CancelledBefore;
  m_run.stopWaited = waited;
}

void CUpgradePg::FailStage() {
  m_bStageFailed = true;
  m_run.nBootBuildMissing = m_nInstalledBootBuild;
}

void CUpgradePg::ShowStop() {
  // The stage start has said "Firmware upgrade aborted"; nothing more runs
  // on the tester, and the page says no more that it is being upgraded.
  // After a failed stage the run has failed, whatever stopped it.
  m_endState = m_bStageFailed ? EndState::Failed : EndState::Stopped;
  m_strInfo.clear();
  UpdateData(FALSE);
  m_ctlProgress.SetState(m_bStageFailed ? PBST_ERROR : PBST_PAUSED);
  ShowReason();
}

void CUpgradePg::RecordStage(reason::StageRecord& stage) {
  // A stage has run since any stop that came before it.
  m_run.stop = reason::RunStop::None;
  stage.nSize = TransferJob.nSize;
  if (TransferJob.bFailed.load()) {
    stage.result = reason::StageResult::Failed;
    stage.failure = TransferJob.failure;
  } else if (TransferJob.bCancel.load()) {
    // The user's Cancel: the stream stopped where the bar stands.
    stage.result = reason::StageResult::Cancelled;
    stage.failure = {};
    stage.failure.nTaken = static_cast<std::uint32_t>(m_nStopPos);
  } else {
    stage.result = reason::StageResult::Done;
  }
}

void CUpgradePg::ShowReason() {
  m_strReason = reason::ReasonLine(m_run);
  if (m_strReason.empty()) return;
  const long length = m_ctlLog.GetTextLength();
  // On a line of its own, whatever the tester's last text ended with.
  const bool atLineStart = length == 0 || m_ctlLog.GetTextRange(length - 1, length) == "\n";
  m_ctlLog.SetSel(length, length);
  m_ctlLog.SetInsertColor(kErrorRed, 0, 0);
  m_ctlLog.ReplaceSel((atLineStart ? "" : "\n") + m_strReason + "\n", false);
}

void CUpgradePg::ShowHipotFailure() {
  RecordStage(m_run.hipot);
  m_bStageFailed = true;
  m_endState = EndState::Failed;
  m_ctlProgress.SetState(PBST_ERROR);
  ShowReason();
}

std::string CUpgradePg::StatusText(int id) const {
  std::string status = LoadString(id);
  if (id == res::IDS_CYCLE_POWER) {
    // The request to cycle the power says how long the wizard waits for it.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(kPowerCycleWaitLimit).count();
    status += "  " + Format(LoadString(res::IDS_CYCLE_POWER_WAIT), {static_cast<int>(minutes)});
  } else if (id == res::IDS_INSTALLING && TransferJob.bBootLoader) {
    // Cancel is disabled while the boot loader installs: the technician is
    // told how long the wizard may wait for it.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(kBootLoaderInstallLimit).count();
    status += "  " + Format(LoadString(res::IDS_BOOT_INSTALL_WAIT),
                            {PollSeconds(kInstallPollLimit + 1, kInstallPollPace), static_cast<int>(minutes)});
  }
  return status;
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

void CUpgradePg::OnCopyAllLog() { SetClipboardText(m_ctlLog.GetPlainText()); }

void CUpgradePg::OnSaveLog() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = *std::localtime(&now);
  const CZQUpgradeApp& app = App();
  upgrade_log::Header header;
  if (const CPropertySheet* sheet = GetSheet()) header.strTitle = sheet->GetTitle();
  header.strDate = upgrade_log::DateText(local);
  header.strProgram = app.m_pszAppName;
  header.strProgramVersion = ZQ_PROGRAM_VERSION;
  header.strPackageVersion = PackagedVersion();
  header.strPortName = app.m_strPortName;
  header.strPortPath = app.m_strPortPath;
  if (const identification::TesterInfo* found = TesterFound(GetSheet())) {
    header.strSerialNumber = found->strSerialNumber;
    header.strFirmwareBefore = found->strFwVersion;
    header.strBuildDateBefore = found->strBuildDate;
    header.strUiBefore = found->strUiVersion;
    header.strHipotBefore = found->strHipotVersion;
  }
  header.strOutcome = m_ctlStatus.GetWindowText();
  header.strReason = m_strReason;
  const std::optional<std::string> path = AskSaveFileName(
      LoadString(res::IDS_LOG_SAVE_TITLE), upgrade_log::SuggestedFileName(header.strSerialNumber, local));
  if (!path) return;
  std::ofstream file(*path, std::ios::binary | std::ios::trunc);
  if (file) file << upgrade_log::FileText(header, m_ctlLog.GetPlainText());
  if (file) file.close();
  if (!file) {
    AfxMessageBox(Format(LoadString(res::IDS_LOG_SAVE_FAILED), {*path, std::strerror(errno)}), MB_OK | MB_ICONERROR);
  }
}

BOOL CUpgradePg::OnQueryCancelGesture() {
  if (TransferJob.pPage != this || !IsThreadAlive(hWorkerThread)) return TRUE;
  return AfxMessageBox(LoadString(res::IDS_STOP_QUESTION), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void CUpgradePg::AppendLog(const char* text) {
  InvokeOnUiThread([this, text] {
    m_ctlLog.SetSel(m_ctlLog.GetTextLength(), m_ctlLog.GetTextLength());
    m_ctlLog.ReplaceSel(text, false);
  });
}

LRESULT CUpgradePg::OnProgress(WPARAM wParam, LPARAM lParam) {
  // A stream's positions are never 0: a 0 is the worker starting the bar
  // again for its install wait (or the Hipot hand-over), and from there the
  // bar shows an estimate, not bytes.
  const int position = static_cast<int>(wParam);
  if (position == 0) m_bInstallWait = true;
  if (!m_bInstallWait) m_nStopPos = position;
  const bool failed = TransferJob.bFailed.load();
  // A failed transfer stopped where its worker found the fault.
  if (failed) m_nStopPos = static_cast<int>(TransferJob.failure.nTaken);
  if (failed || TransferJob.bCancel.load()) {
    // The transfer has stopped: the bar stays where it stopped, in the
    // look of a failure or an abort, with its percent only.
    m_ctlProgress.SetPos(m_nStopPos);
    m_ctlProgress.SetState(failed ? PBST_ERROR : PBST_PAUSED);
    if (failed && TransferJob.bBootLoader && !std::exchange(m_bFailureWaitShown, true)) {
      // Cancel stays disabled while the failed boot loader stage ends.
      m_ctlStatus.SetWindowText(Format(LoadString(res::IDS_BOOT_FAILED_WAIT),
                                       {PollSeconds(kInstallPollLimit + 1, kInstallPollPaceAfterCancel)}));
    }
  } else {
    m_ctlProgress.SetPos(position);
  }
  if (lParam == 0) return 0;
  m_ctlStatus.SetWindowText(StatusText(static_cast<int>(lParam)));
  // The Hipot worker's last message when its stage failed: no end message
  // follows, and no main firmware.
  if (lParam == res::IDS_UPGRADE_FAILED) ShowHipotFailure();
  return 0;
}

LRESULT CUpgradePg::OnInstalling(WPARAM, LPARAM) {
  m_ctlStatus.SetWindowText(StatusText(res::IDS_INSTALLING));
  return 0;
}

LRESULT CUpgradePg::OnFinished(WPARAM, LPARAM) {
  RecordStage(m_run.main);
  ShowEndState();
  return 0;
}

void CUpgradePg::ShowEndState() {
  const bool failed = TransferJob.bFailed.load() || m_bStageFailed;
  const bool aborted = TransferJob.bCancel.load() || m_bStopped || GetSheet()->IsCancelPending();
  if (aborted && !failed) {
    // A Cancel after the main image had gone out, or between two stages.
    if (m_run.main.result == reason::StageResult::Done) {
      m_run.main.result = reason::StageResult::Cancelled;
      m_run.main.failure.nTaken = m_run.main.nSize;
    } else if (m_run.main.result == reason::StageResult::NotRun) {
      m_run.stop = reason::RunStop::CancelledBefore;
    }
  }
  std::string strFound;
  // A main image that went through is checked also after an earlier stage
  // failed: the run has failed, but the reason line says what the tester
  // now runs.
  const bool mainThrough = m_run.main.result == reason::StageResult::Done;
  if (mainThrough && !aborted) m_verification = VerifyTester(strFound);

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
    m_endState = EndState::Failed;
  } else if (aborted) {
    statusId = res::IDS_ABORTED;
    m_strInfo.clear();
    sound = MB_ICONEXCLAMATION;
    m_ctlProgress.SetState(PBST_PAUSED);
    m_endState = EndState::Aborted;
  } else if (m_verification == Verification::NoAnswer) {
    // Nothing confirmed the firmware: the tester may hold it, or may have
    // lost power halfway through its install. Back leads to the
    // identification page, which shows what it runs once it answers again.
    statusId = res::IDS_UPGRADE_UNCONFIRMED;
    m_strInfo = LoadString(res::IDS_UNCONFIRMED_INFO);
    buttons = PSWIZB_BACK | PSWIZB_FINISH;
    sound = MB_ICONEXCLAMATION;
    m_ctlProgress.SetState(PBST_PAUSED);
    m_endState = EndState::Unconfirmed;
  } else {
    m_strInfo = LoadString(res::IDS_UPGRADED);
    m_ctlProgress.SetState(PBST_NORMAL);
    m_endState = EndState::Succeeded;
  }
  switch (m_verification) {
    case Verification::NotRun:
    case Verification::NoAnswer:
      break;
    case Verification::Verified:
      if (!failed) m_strInfo += "\n" + Format(LoadString(res::IDS_VERIFIED), {strFound});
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
  switch (m_verification) {
    case Verification::NotRun:
      m_run.verified = reason::Verified::NotRun;
      break;
    case Verification::Verified:
      m_run.verified = reason::Verified::Yes;
      break;
    case Verification::OtherVersion:
      m_run.verified = reason::Verified::OtherVersion;
      break;
    case Verification::NoImage:
      m_run.verified = reason::Verified::NoImage;
      break;
    case Verification::NoAnswer:
      m_run.verified = reason::Verified::NoAnswer;
      break;
  }
  m_run.strFoundVersion = strFound;
  ShowReason();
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
  RecordStage(TransferJob.bBootLoader ? m_run.bootLoader : m_run.hipot);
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
  StartStage(StartFirmwareUpgrade);
  return 0;
}
