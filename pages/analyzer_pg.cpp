/*
 * Turns one probe of the tester into a finding, a report text and the state of the wizard's
 * buttons. Activation and the Refresh button both run OnRefresh, which resets what the last probe
 * left, probes over the application's link and hands a readable report to EvaluateReport. The
 * verdicts come from the identification functions, fed with the package build, masks and force
 * flag of the application object. The Hipot decision is written back to that object, so it is
 * shared beyond this page, while the force check box changes nothing but the buttons.
 */
#include "pages/analyzer_pg.h"

#include "app/zq_upgrade_app.h"
#include "pages/identification.h"
#include "pages/tester_probe.h"
#include "platform/clock.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

using namespace platform;
using identification::ProbeResult;
using identification::ProbeTester;

CAnalyzerPg::CAnalyzerPg() : CPropertyPage(res::IDD_ANALYZER) {}

std::span<const MessageMapEntry> CAnalyzerPg::GetMessageMap() const {
  static const MessageMapEntry entries[] = {
      OnCommand(res::IDC_REFRESH, BN_CLICKED, &CAnalyzerPg::OnRefresh),
      OnCommand(res::IDC_FORCE, BN_CLICKED, &CAnalyzerPg::OnForceInstall),
  };
  return entries;
}

void CAnalyzerPg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, res::IDC_HIDDEN_EDIT, m_strHidden);
  DDX_Control(pDX, res::IDC_STATUS, m_ctlStatus);
  DDX_Text(pDX, res::IDC_REPORT, m_strReport);
  DDX_Control(pDX, res::IDC_REPORT, m_ctlReport);
  DDX_Control(pDX, res::IDC_FORCE, m_ctlForce);
}

BOOL CAnalyzerPg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_ctlReport.SetBackgroundColor(SystemColor::ButtonFace);
  return TRUE;
}

BOOL CAnalyzerPg::OnSetActive() {
  OnRefresh();
  CPropertyPage::OnSetActive();
  return TRUE;
}

std::int32_t CAnalyzerPg::CompareFirmwareVersion(const std::string& strVersion) const {
  return identification::CompareFirmwareVersion(strVersion, App().m_nPkgBuild);
}

bool CAnalyzerPg::MatchSerialMask(const std::string& strSerial) const {
  return identification::MatchSerialMask(strSerial, App().m_saSerialMasks);
}

void CAnalyzerPg::OnRefresh() {
  CWaitCursor waitCursor;
  m_ctlForce.SetCheck(0);
  m_ctlForce.ShowWindow(false);
  m_ctlStatus.SetWindowText(LoadString(res::IDS_SCANNING));

  // A decision taken for the tester found last must not outlive it: only a
  // report that names a Hipot version sets it again.
  App().m_hipot.bUpgrade = FALSE;

  std::string strReport;
  const ProbeResult result = ProbeTester(App().m_link, strReport);
  // Replaced on every outcome, so GetTesterInfo cannot return the values of a tester that was
  // connected earlier.
  m_testerInfo =
      result == ProbeResult::Report ? identification::ReadTesterInfo(strReport) : identification::TesterInfo{};
  if (result == ProbeResult::NoTester) {
    m_finding = Finding::NoTester;
    ShowNoTester();
    return;
  }

  m_ctlStatus.SetWindowText(LoadString(res::IDS_TESTER_FOUND));
  // Stays true for a tester without an image: it has sent no version or serial number to judge, so
  // nothing speaks against going on.
  bool bProceed = true;
  if (result == ProbeResult::NoImage) {
    m_strReport = LoadString(res::IDS_NO_IMAGE);
    m_finding = Finding::NoImage;
  } else {
    bProceed = EvaluateReport(strReport);
    m_finding = bProceed ? Finding::Advised : Finding::AdvisedAgainst;
  }
  // The note is added after the finding is set, so even a warning changes only the text, not the
  // finding or the Next button. Without an image the serial number passed here is empty.
  if (App().m_testerHistoryNote) {
    const STesterHistoryNote note = App().m_testerHistoryNote(m_testerInfo.strSerialNumber);
    m_strReport = identification::AddReportLine(m_strReport, note.strText, note.bWarning);
  }
  UpdateData(FALSE);
  SetWizardButtons(bProceed);
}

void CAnalyzerPg::ShowNoTester() {
  MessageBeep(MB_ICONERROR);
  m_ctlStatus.SetWindowText(Format(LoadString(res::IDS_NO_TESTER), {App().m_strPortName}));
  m_ctlStatus.Invalidate(true);
  m_ctlStatus.UpdateWindow();
  SetWizardButtons(false);
}

bool CAnalyzerPg::EvaluateReport(const std::string& strReport) {
  CZQUpgradeApp& app = App();
  const identification::TesterInfo info = identification::ReadTesterInfo(strReport);
  const identification::Judgement judgement =
      identification::Judge(info, app.m_nPkgBuild, app.m_saSerialMasks, app.m_bForce != FALSE);
  if (!judgement.bProceed) {
    m_ctlForce.SetCheck(0);
    m_ctlForce.ShowWindow(true);
  }
  // Decided even when the verdict is against the upgrade, because the user can still go on with
  // the force check box and the Hipot decision must be ready by then.
  const std::string strHipotShown = identification::DecideHipot(info.strHipotVersion, app.m_hipot, app.m_nHipotVariant);
  m_strReport = identification::ComposeReport(info, strHipotShown, judgement);
  return judgement.bProceed;
}

// Clearing the box takes Next away again. The finding stays AdvisedAgainst either way.
void CAnalyzerPg::OnForceInstall() { SetWizardButtons(m_ctlForce.GetCheck() != 0); }

void CAnalyzerPg::SetWizardButtons(bool bNext) {
  // Posted: the sheet applies it after the handler has returned.
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, bNext ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}
