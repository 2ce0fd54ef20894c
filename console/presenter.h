// The console presenter: watches the wizard that runs without being shown
// and does for the user what the user would do in the window.
//
// It sees what the pages show through the platform's UI observer (page
// changes, status texts, the report, progress, the log, message boxes,
// sounds, the wizard buttons) and hands it to a sink (text or JSON). When a
// page settles it acts as the page allows: picks the port and presses Next,
// goes on from the identification when Next is enabled (or ticks the force
// box when told to), presses Finish at the end, or ends the wizard with
// Cancel and an outcome when the page offers no way on. Questions are asked
// on the terminal, answered by --yes, or answered No when nobody can be
// asked. A Ctrl-C presses Cancel, as soon as the wizard allows it.
//
// It never does a step of the wizard itself: every action is a button press
// or a click on a control of the very pages the GUI shows.
//
// Thread safety: user-interface thread only (the observer is called there).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/options.h"
#include "console/sink.h"
#include "pages/progress_meter.h"
#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace console {

// The upgrade page's progress bar as the console shows it: each stage from
// its own start, with the rate and time left of the platform's progress
// meter, shown at most every 250 ms. A new range is a new stage; the install
// wait starting the bar again within a range is counted as a stage of its
// own too (marked as an estimate), so that within one stage the position
// never goes back.
class ProgressReport {
 public:
  using Show = std::function<void(const ProgressState&)>;
  explicit ProgressReport(Show show) : m_show(std::move(show)) {}
  // A page became active: nothing of an earlier stage counts any more.
  void Reset();
  void NewStage(int lower, int upper, platform::TimePoint now);
  void Moved(int position, int lower, int upper, platform::TimePoint now);
  // Shows the latest state unless it was shown a moment ago; a final one
  // always (it ends the stage's bar).
  void ShowLatest(bool final, platform::TimePoint now);

 private:
  Show m_show;
  progress::ProgressMeter m_meter;
  ProgressState m_progress;
  int m_stages = 0;
  platform::TimePoint m_lastShown{};
  int m_shownPosition = -1;
  bool m_finalShown = false;
};

class Presenter : public platform::UiObserver {
 public:
  Presenter(const Options& options, Sink& sink);
  ~Presenter() override;

  // Ctrl-C: cancel as the wizard's Cancel button does.
  void RequestCancel();
  bool CancelRequested() const { return m_cancelRequested; }

  // How the wizard ended; nullopt when it never ran (a registration switch).
  std::optional<Outcome> Result() const { return m_outcome; }

  int OnMessageBox(const std::string& text, const std::string& caption, platform::UINT type) override;
  void OnBeep(platform::UINT type) override;
  void OnSheetCreated(platform::CPropertySheet& sheet) override;
  void OnPageActivated(platform::CPropertySheet& sheet, int index) override;
  void OnPageActivationDone(platform::CPropertySheet& sheet, int index) override;
  void OnWizardButtons(platform::CPropertySheet& sheet, platform::DWORD flags) override;
  void OnTextChanged(platform::CWnd& control) override;
  void OnTextAppended(platform::CWnd& control, const std::string& text) override;
  void OnProgressRange(platform::CWnd& control, int lower, int upper) override;
  void OnProgress(platform::CWnd& control, int position, int lower, int upper) override;
  void OnCancelPressed(platform::CPropertySheet& sheet) override;
  void OnSheetEnded(platform::CPropertySheet& sheet, int result) override;

 private:
  // Receives the presenter's own posted "look again" message, so that it
  // acts only after the messages the pages posted have been handled.
  class StepWindow : public platform::CWnd {
   public:
    explicit StepWindow(Presenter& presenter) : m_presenter(presenter) {}
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

   private:
    Presenter& m_presenter;
  };

  void ScheduleStep();
  void Step();
  void StepPortPage();
  void StepIdentificationPage();
  void StepUpgradePage();
  void Watch();

  // Ends the wizard with Cancel and records why.
  void End(Outcome outcome, const std::string& advice = {});
  // Asks the sheet to cancel as soon as it can; `announce` prints that it will.
  void PressCancelForUser(bool announce);

  std::optional<int> ChoosePort(int preselected, int count);
  // Yes or No: asked on the terminal, or --yes, or No with nobody to ask.
  bool AskYesNo();
  int PageOf(const platform::CWnd& control) const;
  PortEntry EntryOf(int index, int preselected) const;
  void ShowProgress(bool final);

  const Options& m_options;
  Sink& m_sink;
  StepWindow m_stepWindow{*this};
  std::unique_ptr<platform::RepeatingTimer> m_watchTimer;

  platform::CPropertySheet* m_sheet = nullptr;
  std::optional<Outcome> m_outcome;
  std::string m_advice;

  bool m_stepPending = false;
  int m_dialogDepth = 0;          // inside a question: the wizard waits for its answer
  bool m_activationDone = false;  // the active page has finished its activation
  bool m_ending = false;          // we (or the user) pressed Cancel or Finish
  bool m_cancelRequested = false;
  bool m_cancelDeferred = false;  // announced as put off: Cancel was disabled
  std::vector<std::string> m_boxesWhileEnding;

  // Port page.
  bool m_portPageShown = false;
  std::optional<int> m_chosenPort;
  int m_selectAttempts = 0;
  // Identification page.
  bool m_reportShown = false;
  bool m_goOnConfirmed = false;
  bool m_forceTicked = false;
  // Upgrade page.
  std::string m_lastStatus;
  std::string m_lastInfo;
  ProgressReport m_progress{[this](const ProgressState& progress) { m_sink.Progress(progress); }};
  bool m_workerWasAlive = false;
  const void* m_suspectedWorker = nullptr;
  bool m_stopSuspected = false;
};

}  // namespace console
