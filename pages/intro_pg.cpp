#include "pages/intro_pg.h"

#include "app/zq_upgrade_app.h"
#include "package/package_header.h"
#include "platform/resource.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/port_discovery.h"

using namespace platform;

namespace {
// Each mask of the details text ends its own indented line.
constexpr const char* kMaskSeparator = "\\par\\tab ";
}  // namespace

CIntroPg::CIntroPg() : CPropertyPage(res::IDD_INTRO) {}

std::span<const MessageMapEntry> CIntroPg::GetMessageMap() const {
  static const MessageMapEntry entries[] = {
      OnMessage(WM_DEVICECHANGE, &CIntroPg::OnDeviceChange),
      OnCommand(res::IDC_PORTS, CBN_SELCHANGE, &CIntroPg::UpdateWizardButtons),
      OnNotify(res::IDC_DETAILS, EN_LINK, &CIntroPg::OnLinkNotify),
  };
  return entries;
}

void CIntroPg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, res::IDC_DETAILS, m_strDetails);
  DDX_Control(pDX, res::IDC_PORTS, m_cbPorts);
  DDX_CBIndex(pDX, res::IDC_PORTS, m_nPortIndex);
  DDX_Text(pDX, res::IDC_WELCOME, m_strWelcome);
  DDX_Control(pDX, res::IDC_DETAILS, m_reDetails);
  DDX_Control(pDX, res::IDC_PORTS_PROBLEM, m_stPortsProblem);
}

BOOL CIntroPg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  GetSheet()->SetIconPng(LoadIconPng());
  m_strWelcome = LoadString(res::IDS_WELCOME);

  m_reDetails.SetEventMask(ENM_LINK);
  m_reDetails.SetBackgroundColor(SystemColor::ButtonFace);
  m_reDetails.SetAutoUrlDetect(true);

  ReadPackageHeader();
  const CZQUpgradeApp& app = App();
  std::string masks;
  for (const std::string& mask : app.m_saSerialMasks) masks += mask + kMaskSeparator;
  m_strDetails =
      Format(LoadString(res::IDS_DETAILS_FORMAT), {app.m_nPkgMajor, app.m_nPkgMinor, app.m_nPkgBuild, masks});

  UpdateData(FALSE);
  RefillPortList();
  return TRUE;
}

void CIntroPg::RefillPortList() {
  m_cbPorts.ResetContent();
  try {
    serial::FindSerialPorts(m_ports);
  } catch (const std::string& failure) {
    // The list stays empty, and the next device change tries again. The
    // failure text names the system's functions; the line says it in the
    // system's words.
    m_stPortsProblem.SetWindowText(Format(LoadString(res::IDS_PORTS_NOT_LISTED), {serial::DescribeFailure(failure)}));
    m_stPortsProblem.ShowWindow(true);
    return;
  }
  if (m_stPortsProblem.IsWindowVisible()) {
    m_stPortsProblem.ShowWindow(false);
    m_stPortsProblem.SetWindowText("");
  }
  App().AddExtraPorts(m_ports);
  const std::string& savedPath = App().m_strPortPath;
  int selection = -1;
  for (std::size_t i = 0; i < m_ports.size(); ++i) {
    m_cbPorts.AddString(m_ports[i].strDisplayName);
    if (m_ports[i].strOpenPath == savedPath) selection = static_cast<int>(i);
  }
  m_cbPorts.SetCurSel(selection);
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
  if (m_nPortIndex < 0 || m_nPortIndex >= static_cast<int>(m_ports.size())) {
    // A rebuild of the list (a device removed) can leave nothing selected
    // while Next is still enabled: there is no port to save or open, so stay
    // and let the button show it.
    UpdateWizardButtons();
    return -1;
  }
  CZQUpgradeApp& app = App();
  const SSerInfo& port = m_ports[static_cast<std::size_t>(m_nPortIndex)];
  app.m_strPortPath = port.strOpenPath;
  // Saved before the open, so that a port that fails to open is still the one
  // preselected next time.
  app.SaveSettings();
  m_bOpenFailed = !app.m_link.OpenPort(app.m_strPortPath, port.strDisplayName);
  if (m_bOpenFailed) return -1;
  app.m_strPortName = port.strDisplayName;
  return 0;
}

LRESULT CIntroPg::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
  if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) RefillPortList();
  return DefWindowProc(WM_DEVICECHANGE, wParam, lParam);
}

LRESULT CIntroPg::OnLinkNotify(const NMHDR& header) {
  const auto& link = reinterpret_cast<const ENLINK&>(header);
  if (link.msg == WM_LBUTTONDOWN || link.msg == WM_LBUTTONDBLCLK) {
    CWaitCursor wait;
    // Only web and mail addresses are opened; the result is not looked at.
    ShellOpen(m_reDetails.GetTextRange(link.chrg.cpMin, link.chrg.cpMax));
  }
  // The control goes on with its own handling of the mouse message.
  return 0;
}
