#include "pages/upgrade_pg.h"

#include "app/zq_upgrade_app.h"
#include "engine/hipot.h"
#include "engine/sequencer.h"
#include "engine/transfer_job.h"
#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/tester_console.h"

using namespace platform;

CUpgradePg::CUpgradePg() : CPropertyPage(res::IDD_UPGRADE) {}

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
  return TRUE;
}

BOOL CUpgradePg::OnSetActive() {
  m_strInfo = LoadString(res::IDS_BEING_UPGRADED);
  UpdateData(FALSE);
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, 0);
  // Every activation is a new run: a Hipot failure of an earlier run is
  // forgotten, and the Hipot stage runs again when it is due.
  m_bHipotFailed = false;
  m_bHipotStage = App().m_hipot.bUpgrade != FALSE;
  if (m_bHipotStage) {
    StartHipotUpgrade(this);
  } else {
    StartFirmwareUpgrade(this);
  }
  CPropertyPage::OnSetActive();
  return TRUE;
}

BOOL CUpgradePg::OnKillActive() { return CPropertyPage::OnKillActive(); }

void CUpgradePg::OnCancel() {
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
  if (lParam != 0) m_ctlStatus.SetWindowText(LoadString(static_cast<int>(lParam)));
  return 0;
}

LRESULT CUpgradePg::OnInstalling(WPARAM, LPARAM) {
  m_ctlStatus.SetWindowText(LoadString(res::IDS_INSTALLING));
  return 0;
}

LRESULT CUpgradePg::OnFinished(WPARAM, LPARAM) {
  int statusId = res::IDS_UPDATE_COMPLETE;
  DWORD buttons = PSWIZB_FINISH;
  UINT sound = MB_OK;
  if (TransferJob.bFailed.load() || m_bHipotFailed) {
    statusId = res::IDS_UPGRADE_ERROR;
    m_strInfo = LoadString(res::IDS_UPGRADE_FAILED);
    buttons = PSWIZB_BACK;
    sound = MB_ICONEXCLAMATION;
  } else if (TransferJob.bCancel.load()) {
    statusId = res::IDS_ABORTED;
    m_strInfo.clear();
    sound = MB_ICONEXCLAMATION;
  } else {
    m_strInfo = LoadString(res::IDS_UPGRADED);
  }
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, buttons);
  MessageBeep(sound);
  m_ctlStatus.SetWindowText(LoadString(statusId));
  UpdateData(FALSE);
  Invalidate(true);
  return 0;
}

LRESULT CUpgradePg::OnNextStage(WPARAM, LPARAM) {
  CZQUpgradeApp& app = App();
  if (m_bHipotStage && TransferJob.bFailed.load()) m_bHipotFailed = true;
  m_bHipotStage = false;
  GetSheet()->EnableCancel(true);
  app.m_link.SendText(serial::console::kInterrupt);
  app.m_nPkgBootBuild = 0;
  app.m_link.SetTimeoutProfile(serial::TimeoutProfile::Interactive);
  StartFirmwareUpgrade(this);
  return 0;
}
