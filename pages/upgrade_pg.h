// The upgrade page: starts the upgrade when it becomes active and follows
// the transfer workers through its four page messages.
//
// A stage is the Hipot stage or the boot loader stage, then the main firmware
// stage; each runs one worker. The page shows the outcome of the run when
// the main firmware stage ends: failure (also when an earlier stage of this
// run failed), abort, success, or not confirmed. Success is told only after
// the tester has been identified again and reports the packaged version; a
// tester that does not answer within kVerifyTimeLimit leaves the upgrade not
// confirmed, an end state of its own. Once the user has cancelled, no
// further stage starts.
//
// At every failure, abort or stop the log gets one more line, in the log's
// error colour: which stage, what went wrong and what the tester holds now
// (pages/upgrade_reason.h). The progress bar stays where the transfer
// stopped and takes the outcome's look: red for a failure, yellow for an
// abort, a stop or an upgrade not confirmed, its normal look at its end for
// success.
//
// Thread safety: user-interface thread only, except AppendLog, which a worker
// calls on its own thread and which waits until the text is in the log.
#pragma once

#include <cstdint>
#include <string>

#include "pages/upgrade_reason.h"
#include "platform/controls.h"
#include "platform/wizard.h"

// After the main stage the tester is identified again, for up to this long.
// The install wait ends at the first silent poll once the tester has been
// heard installing, but a tester that installs slowly (its lines seconds
// apart) may still be at it then, and one that has finished restarts into
// its new firmware before it answers (a few seconds). 30 s covers both; a
// tester still silent then is not taken for upgraded.
inline constexpr platform::Milliseconds kVerifyTimeLimit{30000};
// A probe that heard no report is made again after this pause.
inline constexpr platform::Milliseconds kVerifyRetryWait{1000};

// Page messages from the transfer workers.
inline constexpr platform::UINT WM_UPG_PROGRESS = platform::WM_USER + 1;
inline constexpr platform::UINT WM_UPG_INSTALLING = platform::WM_USER + 2;
inline constexpr platform::UINT WM_UPG_FINISHED = platform::WM_USER + 3;
inline constexpr platform::UINT WM_UPG_NEXT_STAGE = platform::WM_USER + 4;

class CUpgradePg : public platform::CPropertyPage {
 public:
  // What the tester said when it was identified again after the upgrade.
  enum class Verification {
    NotRun,        // the run did not get that far, or ended in failure or abort
    Verified,      // it reports the packaged version
    OtherVersion,  // it reports another version: the upgrade failed
    NoImage,       // it reports that it holds no image: the upgrade failed
    NoAnswer,      // it did not answer in time: the upgrade is not confirmed
  };

  // How the run on this page has ended, as far as it has.
  enum class EndState {
    Running,      // a stage starts or runs (or the page has not been shown)
    Succeeded,    // "Firmware update complete."
    Failed,       // the failure end state, or a Hipot stage that ended with the failure status
    Aborted,      // the abort end state
    Unconfirmed,  // the tester did not answer after the upgrade
    Stopped,      // a stage start set nothing going (no boot prompt, or a Cancel taken
                  // first) and no stage of the run had failed
  };

  // Why a stage start set nothing going on the tester.
  enum class StageStop { NoBootPrompt, CancelPending };

  CUpgradePg();
  // A worker still running refers to the page: it is stopped and waited for.
  ~CUpgradePg() override;

  void DoDataExchange(platform::CDataExchange* pDX) override;
  platform::BOOL OnInitDialog() override;
  platform::BOOL OnSetActive() override;
  platform::BOOL OnKillActive() override;
  void OnCancel() override;
  // While a stage's worker writes to the tester, Escape and the window's
  // close button ask first (No is the default): a stray key must not leave
  // the tester without firmware.
  platform::BOOL OnQueryCancelGesture() override;

  // Appends text at the end of the upgrade log; from a worker thread the
  // call waits until the text is in the log.
  void AppendLog(const char* text);

  Verification GetVerification() const { return m_verification; }
  EndState GetEndState() const { return m_endState; }
  // The reason line of the run's failure, abort or stop; empty otherwise.
  const std::string& GetReason() const { return m_strReason; }

  // For the stage starters: the start set nothing going (it shows "Firmware
  // upgrade aborted" itself), after `waited` of trying.
  void NoteStageStopped(StageStop stop, platform::Milliseconds waited = {});
  // The information report the tester gave when it was identified again
  // (empty when it gave none).
  const std::string& GetVerificationReport() const { return m_strVerifyReport; }

  // For the sequencer, once a boot loader stage of this run has ended: the
  // build it gave the tester (the package's), 0 when none has ended or it
  // failed. The boot loader must greet with it; if it does not, the
  // sequencer fails the stage here, and the run goes on but cannot end in
  // success.
  std::uint32_t InstalledBootLoaderBuild() const { return m_nInstalledBootBuild; }
  void FailStage();

  platform::CProgressCtrl m_ctlProgress;
  platform::CRichEditCtrl m_ctlLog;
  platform::CStatic m_ctlStatus;
  std::string m_strInfo;

 protected:
  std::span<const platform::MessageMapEntry> GetMessageMap() const override;
  // Identifies the tester again, probing until it answers with its report
  // or kVerifyTimeLimit has passed (or the user has asked to cancel);
  // `strFound` gets the version it reports. Tests of a single worker leave
  // it out.
  virtual Verification VerifyTester(std::string& strFound);

 private:
  platform::LRESULT OnProgress(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnInstalling(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnFinished(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnNextStage(platform::WPARAM wParam, platform::LPARAM lParam);
  // The log's context menu: the whole log to the clipboard, or to a file
  // with a header that names the tester, the package and the outcome.
  void OnCopyAllLog();
  void OnSaveLog();

  // Shows the failure, abort or success end state of the run.
  void ShowEndState();
  // Runs a stage starter, then shows the stop when it set nothing going.
  void StartStage(void (*starter)(CUpgradePg*));
  // Shows that a stage start set nothing going ("aborted", Cancel only).
  void ShowStop();
  // A Hipot stage that ended with the failure status and no end message.
  void ShowHipotFailure();
  // Takes the outcome of the stage whose worker has just ended.
  void RecordStage(reason::StageRecord& stage);
  // The status line for string `id`, with what the wizard waits for where
  // a boot loader stage, whose Cancel is disabled, waits long.
  std::string StatusText(int id) const;
  // Adds the reason line to the log, in the log's error colour.
  void ShowReason();

  // A stage of this run (Hipot or boot loader) ended with a failure; the
  // main firmware stage that follows clears the transfer flags, so the page
  // keeps it here.
  bool m_bStageFailed = false;
  // The user has cancelled (or the page is going away): no stage may start.
  bool m_bStopped = false;
  std::uint32_t m_nInstalledBootBuild = 0;
  Verification m_verification = Verification::NotRun;
  EndState m_endState = EndState::Running;
  // What the run has done so far, for its reason line.
  reason::RunRecord m_run;
  std::string m_strReason;
  // The bar: the stage's install wait (the worker starts the bar again with
  // position 0) has begun, and where the stream stood before it.
  bool m_bInstallWait = false;
  int m_nStopPos = 0;
  bool m_bFailureWaitShown = false;
  std::string m_strVerifyReport;
};
