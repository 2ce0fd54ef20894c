// The tester identification page: finds the tester on the open port, reads
// its information report and judges the package against it.
#pragma once

#include <string>

#include "platform/controls.h"
#include "platform/wizard.h"

class CAnalyzerPg : public platform::CPropertyPage {
 public:
  CAnalyzerPg();

  void DoDataExchange(platform::CDataExchange* pDX) override;
  platform::BOOL OnInitDialog() override;
  platform::BOOL OnSetActive() override;

  void OnRefresh();
  void OnForceInstall();

  std::string m_strHidden;  // the hidden edit box; nothing fills it
  platform::CStatic m_ctlStatus;
  std::string m_strReport;
  platform::CRichEditCtrl m_ctlReport;
  platform::CButton m_ctlForce;

 protected:
  std::span<const platform::MessageMapEntry> GetMessageMap() const override;
};
