#include "pages/analyzer_pg.h"

#include "platform/resource.h"
#include "res/resource_ids.h"

using namespace platform;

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

void CAnalyzerPg::OnRefresh() {
  m_ctlStatus.SetWindowText(LoadString(res::IDS_SCANNING));
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK);
}

void CAnalyzerPg::OnForceInstall() {
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, m_ctlForce.GetCheck() ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}
