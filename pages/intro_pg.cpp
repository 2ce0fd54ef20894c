#include "pages/intro_pg.h"

#include "app/zq_upgrade_app.h"
#include "platform/resource.h"
#include "res/resource_ids.h"

using namespace platform;

CIntroPg::CIntroPg() : CPropertyPage(res::IDD_INTRO) {}

std::span<const MessageMapEntry> CIntroPg::GetMessageMap() const {
  static const MessageMapEntry entries[] = {
      OnCommand(res::IDC_PORTS, CBN_SELCHANGE, &CIntroPg::UpdateWizardButtons),
  };
  return entries;
}

void CIntroPg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, res::IDC_DETAILS, m_strDetails);
  DDX_Control(pDX, res::IDC_PORTS, m_cbPorts);
  DDX_CBIndex(pDX, res::IDC_PORTS, m_nPortIndex);
  DDX_Text(pDX, res::IDC_WELCOME, m_strWelcome);
  DDX_Control(pDX, res::IDC_DETAILS, m_reDetails);
}

BOOL CIntroPg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  GetSheet()->SetIconPng(LoadIconPng());
  m_strWelcome = LoadString(res::IDS_WELCOME);
  UpdateData(FALSE);
  RefillPortList();
  return TRUE;
}

void CIntroPg::RefillPortList() {
  m_cbPorts.ResetContent();
  m_ports.clear();
}

void CIntroPg::UpdateWizardButtons() {
  GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, m_cbPorts.GetCurSel() >= 0 ? PSWIZB_NEXT : 0);
}

BOOL CIntroPg::OnSetActive() {
  App().m_link.ClosePort();
  UpdateWizardButtons();
  CPropertyPage::OnSetActive();
  return TRUE;
}

LRESULT CIntroPg::OnWizardNext() {
  UpdateData(TRUE);
  if (m_nPortIndex < 0 || m_nPortIndex >= static_cast<int>(m_ports.size())) return -1;
  CZQUpgradeApp& app = App();
  const SSerInfo& port = m_ports[static_cast<std::size_t>(m_nPortIndex)];
  app.m_strPortPath = port.strOpenPath;
  app.SaveSettings();
  if (!app.m_link.OpenPort(app.m_strPortPath, port.strDisplayName)) return -1;
  app.m_strPortName = port.strDisplayName;
  return 0;
}
