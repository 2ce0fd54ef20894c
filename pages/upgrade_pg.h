// The upgrade page: starts the upgrade when it becomes active and follows
// the transfer workers through its four page messages.
//
// A stage is the Hipot stage or the boot loader stage, then the main firmware
// stage; each runs one worker. The page shows the outcome of the run when
// the main firmware stage ends: failure (also when this run's Hipot stage
// failed), abort, or success.
//
// Thread safety: user-interface thread only, except AppendLog, which a worker
// calls on its own thread and which waits until the text is in the log.
#pragma once

#include <string>

#include "platform/controls.h"
#include "platform/wizard.h"

// Page messages from the transfer workers.
inline constexpr platform::UINT WM_UPG_PROGRESS = platform::WM_USER + 1;
inline constexpr platform::UINT WM_UPG_INSTALLING = platform::WM_USER + 2;
inline constexpr platform::UINT WM_UPG_FINISHED = platform::WM_USER + 3;
inline constexpr platform::UINT WM_UPG_NEXT_STAGE = platform::WM_USER + 4;

class CUpgradePg : public platform::CPropertyPage {
 public:
  CUpgradePg();

  void DoDataExchange(platform::CDataExchange* pDX) override;
  platform::BOOL OnInitDialog() override;
  platform::BOOL OnSetActive() override;
  platform::BOOL OnKillActive() override;
  void OnCancel() override;

  // Appends text at the end of the upgrade log; from a worker thread the
  // call waits until the text is in the log.
  void AppendLog(const char* text);

  platform::CProgressCtrl m_ctlProgress;
  platform::CRichEditCtrl m_ctlLog;
  platform::CStatic m_ctlStatus;
  std::string m_strInfo;

 protected:
  std::span<const platform::MessageMapEntry> GetMessageMap() const override;

 private:
  platform::LRESULT OnProgress(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnInstalling(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnFinished(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnNextStage(platform::WPARAM wParam, platform::LPARAM lParam);

  // The running stage is this run's Hipot stage.
  bool m_bHipotStage = false;
  // This run's Hipot stage ended with a failure; the main firmware stage
  // that follows it clears the transfer flags, so the page keeps it here.
  bool m_bHipotFailed = false;
};
