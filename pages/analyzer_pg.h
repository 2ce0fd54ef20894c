// The tester identification page: finds the tester on the open port, brings
// its console to the monitor prompt, reads its information report and judges
// the package against it (firmware build, serial number, advice). It also
// decides whether the tester's Hipot CPU is to be upgraded first.
//
// The probe runs on every activation and on Refresh, on the user-interface
// thread, and blocks it while it talks to the tester (the wait cursor shows).
// The judging rules themselves live in pages/identification.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "pages/identification.h"
#include "platform/controls.h"
#include "platform/wizard.h"

class CAnalyzerPg : public platform::CPropertyPage {
 public:
  // What the last probe made of the tester.
  enum class Finding {
    NotProbed,
    NoTester,        // nothing answered as a tester
    NoImage,         // its boot loader holds no firmware image (Next is offered)
    Advised,         // the report says go on (Next is offered)
    AdvisedAgainst,  // the report says the upgrade should not be applied
  };

  CAnalyzerPg();

  void DoDataExchange(platform::CDataExchange* pDX) override;
  platform::BOOL OnInitDialog() override;
  platform::BOOL OnSetActive() override;

  void OnRefresh();
  void OnForceInstall();

  // Against the application's package build and serial-number masks.
  std::int32_t CompareFirmwareVersion(const std::string& strVersion) const;
  bool MatchSerialMask(const std::string& strSerial) const;

  Finding GetFinding() const { return m_finding; }
  // The values of the last report read (all empty without one).
  const identification::TesterInfo& GetTesterInfo() const { return m_testerInfo; }

  std::string m_strHidden;  // the hidden edit box; nothing fills it
  platform::CStatic m_ctlStatus;
  std::string m_strReport;
  platform::CRichEditCtrl m_ctlReport;
  platform::CButton m_ctlForce;
  // What the last probe read of the tester's report; empty for a tester
  // without a firmware image (or none found).
  identification::TesterInfo m_testerInfo;

 protected:
  std::span<const platform::MessageMapEntry> GetMessageMap() const override;

 private:
  void ShowNoTester();
  // Judges the report, sets m_strReport and the Hipot decision; false when
  // the upgrade should not be applied.
  bool EvaluateReport(const std::string& strReport);
  void SetWizardButtons(bool bNext);

  Finding m_finding = Finding::NotProbed;
};
