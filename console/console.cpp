#include "console/console.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/zq_upgrade_app.h"
#include "console/headless.h"
#include "console/history_command.h"
#include "console/options.h"
#include "console/presenter.h"
#include "console/sheet_outcome.h"
#include "console/simulator.h"
#include "console/simulator_window.h"
#include "console/sink.h"
#include "console/terminal.h"
#include "history/recorder.h"
#include "package/package_info.h"
#include "platform/app.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "serial/port_discovery.h"

namespace console {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The settings file that this run reads and writes (--help, --package-info).
std::string SettingsFileText() {
  const std::string path = CZQUpgradeApp::SettingsPath();
  return path.empty() ? platform::LoadString(res::IDS_INFO_NO_SETTINGS) : path;
}

std::string HistoryFileText(const Options& options) {
  const std::string path = HistoryDatabasePath(options);
  return path.empty() ? platform::LoadString(res::IDS_HISTORY_NO_FOLDER) : path;
}

// The recorder of this run's upgrades, and the identification page's note
// from it, while it lives. No history folder: nothing is recorded.
class HistoryRecording {
 public:
  HistoryRecording(CZQUpgradeApp& app, const Options& options, history::Recorder::Setup setup) : m_app(app) {
    setup.path = HistoryDatabasePath(options);
    if (setup.path.empty()) return;
    m_recorder = std::make_unique<history::Recorder>(std::move(setup));
    app.m_testerHistoryNote = [recorder = m_recorder.get()](const std::string& serial) {
      return recorder->NoteFor(serial);
    };
  }
  ~HistoryRecording() { m_app.m_testerHistoryNote = nullptr; }
  HistoryRecording(const HistoryRecording&) = delete;
  HistoryRecording& operator=(const HistoryRecording&) = delete;
  history::Recorder* Recorder() const { return m_recorder.get(); }

 private:
  CZQUpgradeApp& m_app;
  std::unique_ptr<history::Recorder> m_recorder;
};

int RunInConsole(CZQUpgradeApp& app, const Options& options, bool noDisplay, BuiltInSimulator* simulator, int argc,
                 char** argv) {
  // Nothing is shown: pages are built and run offscreen.
  platform::SetHeadless(true);
  PrepareHeadlessToolkit();
  // Only the program's name goes to the toolkit: the command line is ours
  // and the application's, and the toolkit must not take arguments out of it.
  platform::EnsureToolkit(1, argv);

  std::unique_ptr<Sink> sink = options.json ? MakeJsonSink() : MakeTextSink();
  if (noDisplay && !options.console) sink->Notice(platform::LoadString(res::IDS_CONSOLE_NO_DISPLAY));
  if (simulator) {
    const std::string profile =
        options.simulateProfile->empty() ? BuiltInSimulator::Profiles().front() : *options.simulateProfile;
    sink->Notice(
        platform::Format(platform::LoadString(res::IDS_CONSOLE_SIM_STARTED), {profile, simulator->PortPath()}));
  }

  std::string problem;
  if (!platform::CanMakeWindows(problem)) {
    // The pages are windows even when nobody sees them: without any, the
    // wizard cannot run at all (rather than seem cancelled).
    sink->Result(Outcome::Failed, platform::Format(platform::LoadString(res::IDS_CONSOLE_NO_WINDOWS), {problem}), {});
    return ExitStatusOf(Outcome::Failed);
  }

  Presenter presenter(options, *sink);
  history::Recorder::Setup setup;
  // The record's outcome is the one the result below gives.
  setup.ending = [&presenter]() -> std::optional<history::Ending> {
    if (const auto outcome = presenter.Result()) return history::Ending{OutcomeName(*outcome), ExitStatusOf(*outcome)};
    return std::nullopt;
  };
  setup.tell = [&sink](const std::string& text) { sink->Warning(text); };
  const HistoryRecording recording(app, options, std::move(setup));
  // The recorder first: at the wizard's end it writes the record (and says
  // when it could not) before the presenter gives the result, the last line.
  std::optional<platform::UiObserverPair> both;
  if (recording.Recorder()) both.emplace(*recording.Recorder(), presenter);
  const platform::ScopedUiObserver observer(both ? static_cast<platform::UiObserver&>(*both) : presenter);
  SignalHandlers handlers;
  handlers.interrupt = [&presenter] { presenter.RequestCancel(); };
  if (simulator) handlers.powerCycle = [simulator] { simulator->PowerCycle(); };
  // A program that reads --json may cancel through standard input.
  if (options.json) {
    handlers.inputLine = [&presenter](const std::string& line) {
      if (IsCancelCommand(line)) presenter.RequestCancel();
    };
  }
  const SignalWatch signalWatch(handlers);
  const int status = platform::RunApplication(app, argc, argv);
  if (const auto outcome = presenter.Result()) return ExitStatusOf(*outcome);
  return status;
}

}  // namespace

int Main(CZQUpgradeApp& app, int argc, char** argv, StationMain station) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParseResult parsed = ParseOptions(arguments, BuiltInSimulator::Profiles());
  // Before anything is written: on Windows the run then has the console it
  // needs (or leaves the one it does not), and the console takes UTF-8.
  const Options& wanted = parsed.options;
  // The station has no window on Windows: it runs in the console there.
  const bool writesToTerminal = !parsed.error.empty() || wanted.help || wanted.packageInfo || wanted.listPorts ||
                                wanted.console || wanted.history || wanted.historyClear ||
                                (wanted.station && RunsOnWindows());
  const TerminalModes terminalModes(writesToTerminal ? TerminalUse::Console : TerminalUse::Window);
  const std::string program = app.m_pszExeName;
  if (!parsed.error.empty()) {
    WriteErrorLine(
        platform::Format(platform::LoadString(res::IDS_CONSOLE_USAGE_ERROR), {program, parsed.error, program}));
    return kExitUsage;
  }
  const Options& options = parsed.options;
  if (options.help) {
    WriteOut(kStandardOutput, HelpText(RunsOnWindows() ? HelpSystem::Windows : HelpSystem::Linux, program,
                                       BuiltInSimulator::Profiles(), SettingsFileText(), HistoryFileText(options)));
    return 0;
  }
  app.m_ownOptionArguments = options.ownArguments;
  app.m_bKeepSettings = options.keepSettings;
  if (options.packageInfo) {
    std::ostringstream info;
    PrintPackageInfo(info);
    info << platform::Format(platform::LoadString(res::IDS_INFO_SETTINGS), {SettingsFileText()}) << '\n';
    WriteOut(kStandardOutput, info.str());
    return 0;
  }
  if (options.station && station && !options.listPorts) return station(app, options, argc, argv);

  const DisplayEnvironment environment{Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"), Variable("QT_QPA_PLATFORM")};
  const bool noDisplay = !DisplayAlwaysAvailable() && NoDisplay(environment);
  const bool inConsole = DisplayAlwaysAvailable() ? options.console : RunsInConsole(options, environment);
  if (options.history || options.historyClear) {
    const bool window = !inConsole && options.history && options.history->empty();
    return RunHistoryCommand(options, window, argc, argv);
  }
  // Before any thread starts (the simulator's, the toolkit's): every thread
  // then leaves Ctrl-C to the console's watcher.
  BlockSignals(inConsole, options.simulateProfile.has_value());

  std::unique_ptr<BuiltInSimulator> simulator;
  if (options.simulateProfile) {
    simulator = std::make_unique<BuiltInSimulator>();
    std::string error;
    if (!simulator->Start(*options.simulateProfile, options.simulatorLineRate, options.simulatorInProcess, error)) {
      WriteErrorLine(platform::Format(platform::LoadString(res::IDS_CONSOLE_SIM_FAILED), {error}));
      return ExitStatusOf(Outcome::NoPort);
    }
    app.m_extraPorts.push_back(simulator->Port());
    // Its line is gone at the next run: the port the user saved stays saved.
    app.m_unsavedPorts.push_back(simulator->Port().strOpenPath);
    if (!options.port) app.m_strPreferredPort = simulator->PortPath();
  }
  if (options.port) {
    // Listed as a port of its own unless discovery lists that path already.
    SSerInfo port;
    port.strOpenPath = *options.port;
    port.strDisplayName = *options.port;
    app.m_extraPorts.push_back(port);
    app.m_strPreferredPort = *options.port;
  }

  if (options.listPorts) {
    PortList ports;
    try {
      serial::FindSerialPorts(ports);
    } catch (const std::string& failure) {
      // What discovery found before it failed is still worth listing.
      WriteErrorLine(
          platform::Format(platform::LoadString(res::IDS_PORTS_NOT_LISTED), {serial::DescribeFailure(failure)}));
    }
    app.AddExtraPorts(ports);
    std::vector<PortEntry> entries;
    for (const SSerInfo& port : ports) {
      entries.push_back({static_cast<int>(entries.size()) + 1, port.strDisplayName, port.strOpenPath, port.bOnUsb != 0,
                         port.strDeviceText, false});
    }
    PrintPortList(entries, options.json);
    return 0;
  }

  if (inConsole) return RunInConsole(app, options, noDisplay, simulator.get(), argc, argv);
  platform::EnsureToolkit(1, argv);
  SignalHandlers handlers;
  if (simulator) handlers.powerCycle = [&simulator] { simulator->PowerCycle(); };
  const SignalWatch signalWatch(handlers);
  std::unique_ptr<SimulatorWindow> simulatorWindow;
  if (simulator) simulatorWindow = std::make_unique<SimulatorWindow>(*simulator);
  // What the history has to say goes into the upgrade log; the GUI ends
  // with the console's exit status for what happened, so that a launcher
  // script can tell.
  const HistoryRecording recording(app, options, {});
  SheetOutcome outcome;
  std::optional<platform::UiObserverPair> both;
  if (recording.Recorder()) both.emplace(*recording.Recorder(), outcome);
  const platform::ScopedUiObserver watch(both ? static_cast<platform::UiObserver&>(*both) : outcome);
  const int status = platform::RunApplication(app, argc, argv);
  if (const auto result = outcome.Result()) return ExitStatusOf(*result);
  return status;
}

}  // namespace console
