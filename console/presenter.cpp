#include "console/presenter.h"

#include <algorithm>
#include <cctype>

#include "app/zq_upgrade_app.h"
#include "console/terminal.h"
#include "engine/transfer_job.h"
#include "pages/analyzer_pg.h"
#include "pages/identification.h"
#include "pages/intro_pg.h"
#include "pages/upgrade_pg.h"
#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"

using namespace platform;

namespace console {
namespace {

// The presenter's own posted message.
constexpr UINT WM_CONSOLE_STEP = WM_USER + 0x200;
// How often the presenter looks whether a transfer worker has ended (and
// shows a position the redraw limit held back): each look wakes the
// program, which an upgrade station pays for once a tester.
constexpr Milliseconds kWatchInterval{250};
// The progress bar is redrawn (and a --json progress line written) at most
// this often: a stage sends thousands of positions, a person reads a few a
// second, and a program reading --json (the upgrade station, one line
// each from many upgrades at once) pays for every line.
constexpr Milliseconds kProgressRedraw{250};
// A page that keeps changing its selection back (hot-plug) is given up on.
constexpr int kMaxSelectAttempts = 5;

// The worker that the last stage started, or null.
const WorkerThread* LastWorker();

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// What the report said, with the verdicts the page takes from it.
TesterFacts FactsOf(const identification::TesterInfo& info) {
  const CZQUpgradeApp& app = App();
  TesterFacts facts;
  facts.serialNumber = info.strSerialNumber;
  facts.firmwareVersion = info.strFwVersion;
  facts.buildDate = info.strBuildDate;
  facts.uiVersion = info.strUiVersion;
  facts.hipotVersion = info.strHipotVersion;
  facts.packagedVersion =
      std::to_string(app.m_nPkgMajor) + "." + std::to_string(app.m_nPkgMinor) + "." + std::to_string(app.m_nPkgBuild);
  if (identification::ReadFirmwareVersion(info.strFwVersion)) {
    const std::int32_t behind = identification::CompareFirmwareVersion(info.strFwVersion, app.m_nPkgBuild);
    facts.version = behind > 0    ? TesterFacts::Version::Older
                    : behind == 0 ? TesterFacts::Version::Same
                                  : TesterFacts::Version::Newer;
  }
  facts.serialNumberValid = identification::IsSerialNumberValid(info.strSerialNumber, app.m_saSerialMasks);
  return facts;
}

std::string Trimmed(const std::string& text, const char* blanks = " \t") {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

// ---- Progress report ----------------------------------------------------------

void ProgressReport::Reset() {
  m_meter.Reset();
  m_progress = {};
  m_finalShown = false;
  m_shownPosition = -1;
}

void ProgressReport::NewStage(int lower, int upper, TimePoint now) {
  // The last stage's bar, if it did not reach its end, stays as it was.
  m_meter.Start(lower, upper, now);
  m_progress = {};
  m_progress.stage = ++m_stages;
  m_progress.position = lower;
  m_progress.lower = lower;
  m_progress.upper = upper;
  m_finalShown = false;
  m_shownPosition = -1;
}

void ProgressReport::Moved(int position, int lower, int upper, TimePoint now) {
  // A range that came without its announcement (the bar was given it
  // before anybody watched) is a new stage as well.
  if (!m_meter.Started() || lower != m_progress.lower || upper != m_progress.upper) NewStage(lower, upper, now);
  // The install wait starts the bar again: it is drawn anew, as a stage of
  // its own.
  if (position < m_progress.position) {
    m_progress.stage = ++m_stages;
    m_finalShown = false;
    m_shownPosition = -1;
  }
  const progress::ProgressReading reading = m_meter.Update(position, now);
  m_progress.position = reading.position;
  m_progress.bytesPerSecond = reading.bytesPerSecond;
  m_progress.secondsLeft = reading.secondsLeft;
  m_progress.estimate = reading.estimate;
  ShowLatest(m_progress.position >= m_progress.upper, now);
}

void ProgressReport::ShowLatest(bool final, TimePoint now) {
  if (m_progress.upper <= m_progress.lower || m_finalShown) return;
  const bool unchanged = m_progress.position == m_shownPosition;
  if (!final && (unchanged || now - m_lastShown < kProgressRedraw)) return;
  m_lastShown = now;
  m_shownPosition = m_progress.position;
  m_finalShown = final;
  ProgressState shown = m_progress;
  shown.final = final;
  m_show(shown);
}

// ---- Presenter ----------------------------------------------------------------

LRESULT Presenter::StepWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CONSOLE_STEP) {
    m_presenter.m_stepPending = false;
    m_presenter.Step();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

Presenter::Presenter(const Options& options, Sink& sink) : m_options(options), m_sink(sink) {}

Presenter::~Presenter() = default;

void Presenter::ScheduleStep() {
  if (m_stepPending) return;
  m_stepPending = true;
  m_stepWindow.PostMessage(WM_CONSOLE_STEP);
}

int Presenter::PageOf(const CWnd& control) const {
  if (!m_sheet) return -1;
  for (int index = 0; index < m_sheet->GetPageCount(); ++index) {
    if (control.GetParent() == m_sheet->GetPage(index)) return index;
  }
  return -1;
}

void Presenter::OnSheetCreated(CPropertySheet& sheet) {
  m_sheet = &sheet;
  m_sink.Title(sheet.GetTitle());
  m_watchTimer = std::make_unique<RepeatingTimer>(kWatchInterval, [this] { Watch(); });
  if (m_cancelRequested) PressCancelForUser(true);  // interrupted before the wizard was there
}

void Presenter::OnPageActivated(CPropertySheet&, int index) {
  m_activationDone = false;
  m_reportShown = false;
  m_lastStatus.clear();
  m_lastInfo.clear();
  m_stopSuspected = false;
  m_workerWasAlive = false;
  m_progress.Reset();
  m_sink.Page(static_cast<PageIndex>(index));
}

void Presenter::OnPageActivationDone(CPropertySheet&, int) {
  m_activationDone = true;
  ScheduleStep();
}

void Presenter::OnWizardButtons(CPropertySheet&, DWORD) { ScheduleStep(); }

void Presenter::OnTextChanged(CWnd& control) {
  const int page = PageOf(control);
  const int id = control.GetDlgCtrlID();
  if (page == static_cast<int>(PageIndex::Identification) && id == res::IDC_STATUS) {
    m_sink.Status(PageIndex::Identification, control.GetWindowText());
  } else if (page == static_cast<int>(PageIndex::Upgrade) && id == res::IDC_STATUS) {
    const std::string text = control.GetWindowText();
    if (text == m_lastStatus) return;
    m_lastStatus = text;
    ShowProgress(false);
    m_sink.Status(PageIndex::Upgrade, text);
  } else if (page == static_cast<int>(PageIndex::Upgrade) && id == res::IDC_STATIC) {
    const std::string text = control.GetWindowText();
    if (text.empty() || text == m_lastInfo) return;
    m_lastInfo = text;
    m_sink.Info(text);
  }
  // The port page's texts and the report are shown when the page has
  // settled (Step), once each.
}

void Presenter::OnTextAppended(CWnd& control, const std::string& text) {
  if (PageOf(control) != static_cast<int>(PageIndex::Upgrade) || control.GetDlgCtrlID() != res::IDC_LOG) return;
  // The page's reason line is no text of the tester's: it is shown with the
  // result.
  const auto* page = dynamic_cast<const CUpgradePg*>(m_sheet->GetPage(static_cast<int>(PageIndex::Upgrade)));
  if (page && !page->GetReason().empty() && Trimmed(text, " \t\r\n") == page->GetReason()) return;
  m_sink.Log(text);
}

void Presenter::OnProgressRange(CWnd& control, int lower, int upper) {
  if (PageOf(control) != static_cast<int>(PageIndex::Upgrade)) return;
  m_progress.NewStage(lower, upper, Now());
}

void Presenter::OnProgress(CWnd& control, int position, int lower, int upper) {
  if (PageOf(control) != static_cast<int>(PageIndex::Upgrade)) return;
  m_progress.Moved(position, lower, upper, Now());
}

void Presenter::ShowProgress(bool final) { m_progress.ShowLatest(final, Now()); }

void Presenter::OnBeep(UINT type) { m_sink.Beep(type); }

int Presenter::OnMessageBox(const std::string& text, const std::string& caption, UINT type) {
  const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
  if (m_ending && !yesNo) {
    // The Cancel wait shows its box again each time it is closed while the
    // worker still runs; a box that answers at once would repeat it for
    // every message. Once is enough.
    if (std::find(m_boxesWhileEnding.begin(), m_boxesWhileEnding.end(), text) != m_boxesWhileEnding.end()) return IDOK;
    m_boxesWhileEnding.push_back(text);
  }
  ShowProgress(false);
  m_sink.MessageBox(text, caption, type);
  if (!yesNo) return IDOK;
  const bool yes = AskYesNo();
  if (!yes && !m_outcome) m_outcome = Outcome::Cancelled;
  return yes ? IDYES : IDNO;
}

bool Presenter::AskYesNo() {
  if (m_options.yes) {
    m_sink.Answer(true, AnswerSource::Option);
    return true;
  }
  if (!m_sink.CanAsk()) {
    m_sink.Answer(false, AnswerSource::NoTerminal);
    return false;
  }
  ++m_dialogDepth;
  for (;;) {
    m_sink.Prompt(LoadString(res::IDS_CONSOLE_YES_NO) + " ");
    std::string line;
    const InputEnd end = ReadInputLine(line, [this] { return m_cancelRequested; });
    m_sink.PromptDone(end == InputEnd::Line);
    if (end != InputEnd::Line) {
      --m_dialogDepth;
      ScheduleStep();
      m_sink.Answer(false, end == InputEnd::Interrupted ? AnswerSource::Interrupted : AnswerSource::EndOfInput);
      return false;
    }
    const std::string answer = Lower(Trimmed(line));
    const std::string yes = Lower(LoadString(res::IDS_CONSOLE_YES));
    const std::string no = Lower(LoadString(res::IDS_CONSOLE_NO));
    if (answer.empty()) continue;
    if (yes.rfind(answer, 0) == 0 || no.rfind(answer, 0) == 0) {
      --m_dialogDepth;
      ScheduleStep();
      const bool isYes = yes.rfind(answer, 0) == 0;
      m_sink.Answer(isYes, AnswerSource::User);
      return isYes;
    }
  }
}

// Also called while a step keeps the user-interface thread busy (the
// terminal's signals are served then too): it only remembers the Cancel. The
// sheet presses it as soon as it can, and a stage start that sees it pending
// starts nothing.
void Presenter::RequestCancel() {
  const bool first = !m_cancelRequested;
  m_cancelRequested = true;
  if (m_sheet && !m_sheet->IsEnded() && !m_ending) PressCancelForUser(first);
}

void Presenter::PressCancelForUser(bool announce) {
  if (announce) {
    m_cancelDeferred = !m_sheet->IsCancelEnabled();
    m_sink.Cancelling(m_cancelDeferred);
  }
  m_sheet->RequestCancel();
}

void Presenter::OnCancelPressed(CPropertySheet&) {
  if (m_cancelDeferred) m_sink.Cancelling(false);  // the Cancel put off is taken now
  m_cancelDeferred = false;
  if (!m_outcome) m_outcome = Outcome::Cancelled;
  m_ending = true;
  m_sink.Button("cancel");
}

void Presenter::End(Outcome outcome, const std::string& advice) {
  if (!m_outcome) m_outcome = outcome;
  m_advice = advice;
  m_ending = true;
  m_sheet->PressButton(PSBTN_CANCEL);
}

void Presenter::Watch() {
  m_sink.Idle(Now());
  if (!m_sheet || m_sheet->IsEnded() || m_ending) return;
  const WorkerThread* worker = LastWorker();
  const bool alive = worker && worker->IsAlive();
  if (m_workerWasAlive && !alive) ScheduleStep();
  m_workerWasAlive = alive;
  // A position held back by the redraw limit is shown now.
  ShowProgress(false);
}

void Presenter::Step() {
  // Inside a question the wizard is waiting in the middle of a handler;
  // nothing is decided until it has its answer.
  if (!m_sheet || m_sheet->IsEnded() || m_ending || m_dialogDepth > 0) return;
  if (m_cancelRequested) return;  // the sheet presses Cancel as soon as it can
  if (!m_activationDone) return;
  switch (static_cast<PageIndex>(m_sheet->GetActiveIndex())) {
    case PageIndex::Port:
      StepPortPage();
      break;
    case PageIndex::Identification:
      StepIdentificationPage();
      break;
    case PageIndex::Upgrade:
      StepUpgradePage();
      break;
  }
}

PortEntry Presenter::EntryOf(int index, int preselected) const {
  const auto& page = dynamic_cast<const CIntroPg&>(*m_sheet->GetPage(0));
  const SSerInfo& port = page.m_ports[static_cast<std::size_t>(index)];
  PortEntry entry;
  entry.number = index + 1;
  entry.displayName = port.strDisplayName;
  entry.openPath = port.strOpenPath;
  entry.onUsb = port.bOnUsb != FALSE;
  entry.description = port.strDeviceText;
  entry.preselected = index == preselected;
  return entry;
}

void Presenter::StepPortPage() {
  auto* intro = dynamic_cast<CIntroPg*>(m_sheet->GetPage(0));
  if (!intro) return;
  CIntroPg& page = *intro;
  const int count = static_cast<int>(std::min<std::size_t>(page.m_ports.size(), page.m_cbPorts.GetCount()));
  const int selected = page.m_cbPorts.GetCurSel();

  if (!m_portPageShown) {
    m_portPageShown = true;
    m_sink.Welcome(page.m_strWelcome);
    m_sink.Details(page.m_strDetails);
    // Discovery failed: why the list is empty.
    if (page.m_stPortsProblem.IsWindowVisible()) m_sink.Warning(page.m_stPortsProblem.GetWindowText());
    if (count == 0) {
      m_sink.Notice(LoadString(res::IDS_CONSOLE_NO_PORTS));
    } else {
      std::vector<PortEntry> entries;
      for (int index = 0; index < count; ++index) entries.push_back(EntryOf(index, selected));
      m_sink.Ports(entries);
    }
  }

  if (!m_chosenPort) {
    if (m_options.port) {
      for (int index = 0; index < count; ++index) {
        if (page.m_ports[static_cast<std::size_t>(index)].strOpenPath == *m_options.port) m_chosenPort = index;
      }
      if (!m_chosenPort) {
        m_sink.Notice(Format(LoadString(res::IDS_CONSOLE_PORT_NOT_LISTED), {*m_options.port}));
        End(Outcome::NoPort);
        return;
      }
    } else if (count == 0) {
      End(Outcome::NoPort);
      return;
    } else {
      m_chosenPort = ChoosePort(selected, count);
      if (m_ending || m_sheet->IsEnded()) return;
      if (!m_chosenPort) {
        if (m_cancelRequested) {
          PressCancelForUser(false);
        } else {
          m_sink.Notice(LoadString(res::IDS_CONSOLE_NO_PORT_CHOSEN));
          End(Outcome::NoPort);
        }
        return;
      }
    }
    m_sink.PortChosen(EntryOf(*m_chosenPort, selected));
  }

  if (*m_chosenPort >= count) {
    End(Outcome::NoPort);  // the list changed under us (the adapter went away)
    return;
  }
  if (selected != *m_chosenPort) {
    if (++m_selectAttempts > kMaxSelectAttempts) {
      End(Outcome::NoPort);
      return;
    }
    // As the user picks it: the page enables Next in its selection handler.
    page.m_cbPorts.SelectByUser(*m_chosenPort);
    ScheduleStep();
    return;
  }
  if (!(m_sheet->GetWizardButtons() & PSWIZB_NEXT)) return;  // the page's button update is on its way

  m_sink.Button("next");
  m_sheet->PressButton(PSBTN_NEXT);
  // A port that does not open keeps the wizard on this page (the page has
  // shown why).
  if (!m_sheet->IsEnded() && !m_ending && m_sheet->GetActiveIndex() == 0) End(Outcome::NotOpened);
}

std::optional<int> Presenter::ChoosePort(int preselected, int count) {
  // The demonstration and scripts go on with the preselected port (the
  // simulator, or the port saved last time); a person at a terminal is asked.
  if (preselected >= 0 && (m_options.simulateProfile || m_options.yes || !m_sink.CanAsk())) return preselected;
  if (!m_sink.CanAsk()) return std::nullopt;
  ++m_dialogDepth;
  std::optional<int> choice;
  for (;;) {
    m_sink.Prompt(preselected >= 0 ? Format(LoadString(res::IDS_CONSOLE_PORT_PROMPT_DEFAULT), {count, preselected + 1})
                                   : Format(LoadString(res::IDS_CONSOLE_PORT_PROMPT), {count}));
    std::string line;
    const InputEnd end = ReadInputLine(line, [this] { return m_cancelRequested; });
    m_sink.PromptDone(end == InputEnd::Line);
    if (end != InputEnd::Line) break;
    const std::string answer = Trimmed(line);
    if (answer.empty() && preselected >= 0) {
      choice = preselected;
      break;
    }
    if (!answer.empty() && std::all_of(answer.begin(), answer.end(), [](unsigned char c) { return std::isdigit(c); })) {
      const long number = answer.size() <= 6 ? std::stol(answer) : 0;
      if (number >= 1 && number <= count) {
        choice = static_cast<int>(number - 1);
        break;
      }
    }
  }
  --m_dialogDepth;
  ScheduleStep();
  return choice;
}

void Presenter::StepIdentificationPage() {
  auto* analyzer = dynamic_cast<CAnalyzerPg*>(m_sheet->GetPage(1));
  if (!analyzer) return;
  CAnalyzerPg& page = *analyzer;
  const DWORD buttons = m_sheet->GetWizardButtons();
  const bool found = page.m_ctlStatus.GetWindowText() == LoadString(res::IDS_TESTER_FOUND);
  if (found && !m_reportShown) {
    m_reportShown = true;
    m_sink.Report(page.m_strReport);
    const identification::TesterInfo& info = page.m_testerInfo;
    m_sink.Tester(FactsOf(info));
    const auto& skip = m_options.skipSerials;
    if (!info.strSerialNumber.empty() && std::find(skip.begin(), skip.end(), info.strSerialNumber) != skip.end()) {
      // Nothing has been done to this tester but the identification.
      End(Outcome::Skipped);
      return;
    }
  }

  if (buttons & PSWIZB_NEXT) {
    if (!m_goOnConfirmed && m_sink.CanAsk() && !m_options.yes) {
      m_sink.Question(LoadString(res::IDS_CONSOLE_CONTINUE));
      if (!AskYesNo()) {
        if (m_cancelRequested) {
          PressCancelForUser(false);
        } else {
          End(Outcome::Cancelled);
        }
        return;
      }
    }
    m_goOnConfirmed = true;
    m_sink.Button("next");
    m_sheet->PressButton(PSBTN_NEXT);
    return;
  }

  // Back only: no Tester, or the identification advises against.
  const bool advisedAgainst = found && page.m_ctlForce.IsWindowVisible();
  if (advisedAgainst && m_options.installAnyway) {
    if (!m_forceTicked) {
      m_forceTicked = true;
      m_goOnConfirmed = true;  // --install-anyway has said it
      m_sink.Checked(page.m_ctlForce.GetWindowText());
      page.m_ctlForce.Click();
    }
    return;  // the page enables Next in its handler
  }
  if (!advisedAgainst) {
    End(Outcome::NoTester);
  } else {
    // The report ends with the advice; what can be done about it follows.
    End(Outcome::NotAdvised, LoadString(res::IDS_CONSOLE_HINT_INSTALL_ANYWAY));
  }
}

void Presenter::StepUpgradePage() {
  auto* upgrade = dynamic_cast<CUpgradePg*>(m_sheet->GetPage(2));
  if (!upgrade) return;
  CUpgradePg& page = *upgrade;
  const DWORD buttons = m_sheet->GetWizardButtons();
  if (buttons & PSWIZB_FINISH) {
    ShowProgress(true);
    if (!m_outcome) {
      m_outcome = page.GetEndState() == CUpgradePg::EndState::Succeeded     ? Outcome::Complete
                  : page.GetEndState() == CUpgradePg::EndState::Unconfirmed ? Outcome::Unconfirmed
                                                                            : Outcome::Aborted;
    }
    m_ending = true;
    m_sink.Button("finish");
    m_sheet->PressButton(PSBTN_FINISH);
    return;
  }
  if (buttons & PSWIZB_BACK) {
    ShowProgress(true);
    End(Outcome::Failed);
    return;
  }

  // No button at all: a stage runs, or nothing will happen any more (the
  // tester never showed its boot prompt, or a stage ended without its end
  // message). Anything a finished worker posted is handled before a step
  // posted after it ended; so the second look, unchanged, decides.
  const WorkerThread* worker = LastWorker();
  if (worker && worker->IsAlive()) {
    m_stopSuspected = false;
    return;
  }
  if (!m_stopSuspected || m_suspectedWorker != worker) {
    m_stopSuspected = true;
    m_suspectedWorker = worker;
    ScheduleStep();
    return;
  }
  ShowProgress(true);
  // The sequencer that found no boot prompt says "aborted" and starts
  // nothing (after a failed stage, the run has failed); a stage whose
  // worker ended without its end message leaves the worker's last status.
  End(page.GetEndState() == CUpgradePg::EndState::Stopped ? Outcome::Stopped : Outcome::Failed);
}

void Presenter::OnSheetEnded(CPropertySheet&, int result) {
  if (m_watchTimer) m_watchTimer->Stop();
  ShowProgress(true);
  if (!m_outcome) m_outcome = result == ID_WIZFINISH ? Outcome::Complete : Outcome::Cancelled;
  const auto* upgrade = dynamic_cast<const CUpgradePg*>(m_sheet->GetPage(static_cast<int>(PageIndex::Upgrade)));
  const std::string reason = upgrade && upgrade->IsCreated() ? upgrade->GetReason() : std::string();
  m_sheet = nullptr;
  m_sink.Result(*m_outcome, m_advice, reason);
}

namespace {
const WorkerThread* LastWorker() { return hWorkerThread.get(); }
}  // namespace

}  // namespace console
