// The port selection page: welcome, the package's Upgrade Details, the list
// of serial ports with the last one used preselected; Next saves the choice
// and opens the port. Coming back to the page closes the port again.
//
// The list is rebuilt whenever a device arrives or is removed (the sheet
// hands the page WM_DEVICECHANGE whether or not it is active). A discovery
// that fails leaves the list empty, and a line below it says why until a
// later discovery succeeds. Links in the details text open with the
// desktop's handler.
//
// Thread safety: user-interface thread only.
#pragma once

#include <string>

#include "platform/controls.h"
#include "platform/wizard.h"
#include "serial/port_info.h"

class CIntroPg : public platform::CPropertyPage {
 public:
  CIntroPg();

  void DoDataExchange(platform::CDataExchange* pDX) override;
  platform::BOOL OnInitDialog() override;
  platform::BOOL OnSetActive() override;
  platform::LRESULT OnWizardNext() override;

  // Rebuilds m_ports and the combo box, selecting the saved port.
  void RefillPortList();
  // The last Next found the chosen port and could not open it.
  bool OpenFailed() const { return m_bOpenFailed; }

  PortList m_ports;
  std::string m_strDetails;
  platform::CComboBox m_cbPorts;
  int m_nPortIndex = 0;
  std::string m_strWelcome;
  platform::CRichEditCtrl m_reDetails;
  // Why the list is empty when discovery failed; hidden otherwise.
  platform::CStatic m_stPortsProblem;

 protected:
  std::span<const platform::MessageMapEntry> GetMessageMap() const override;

 private:
  void UpdateWizardButtons();
  platform::LRESULT OnDeviceChange(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnLinkNotify(const platform::NMHDR& header);

  bool m_bOpenFailed = false;
};
