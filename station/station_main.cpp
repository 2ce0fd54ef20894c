#include "station/station_main.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/zq_upgrade_app.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/options.h"
#include "console/simulator.h"
#include "console/terminal.h"
#include "platform/app.h"
#include "platform/device_change.h"
#include "platform/profile.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "sim/options.h"
#include "station/console_view.h"
#include "station/ports.h"
#include "station/station.h"
#include "station/station_window.h"

namespace station {
namespace {

// The rows' redraw and the station's regular look.
constexpr platform::Milliseconds kTickInterval{250};
// A named path that comes or goes is seen within this (discovery's ports
// are heard of when they come and go).
constexpr platform::Milliseconds kPresenceInterval{1000};

// Hears of devices that come and go (the port page's own notifications).
class DeviceWindow final : public platform::CWnd {
 public:
  bool changed = false;
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
    if (message == platform::WM_DEVICECHANGE) changed = true;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The serial number of the `n`-th simulated tester (from 0): the profile's
// with its trailing number raised by n, so that the station's testers are
// told apart (the watch upgrades a serial number once) and stay valid for
// the package's masks.
std::string NthSerialNumber(const std::string& profile, std::size_t n) {
  const std::optional<sim::Options> options =
      sim::FindProfile(profile.empty() ? console::BuiltInSimulator::Profiles().front() : profile);
  std::string serial = options ? options->identity.serialNumber : std::string();
  for (std::size_t position = serial.size(); n > 0 && position > 0; --position) {
    char& digit = serial[position - 1];
    if (digit < '0' || digit > '9') break;
    const std::size_t sum = static_cast<std::size_t>(digit - '0') + n;
    digit = static_cast<char>('0' + sum % 10);
    n = sum / 10;
  }
  return serial;
}

}  // namespace

int Main(CZQUpgradeApp& app, const console::Options& options, int argc, char** argv) {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  const console::DisplayEnvironment environment{variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
                                                variable("QT_QPA_PLATFORM")};
  const bool inConsole =
      console::DisplayAlwaysAvailable() ? options.console : console::RunsInConsole(options, environment);
  const bool window = !inConsole && StationWindowAvailable();
  const bool named = !options.ports.empty() || !options.simulateProfiles.empty();
  if (!window && !named && !options.allPorts && !options.watch) {
    console::WriteErrorLine(
        platform::Format(platform::LoadString(res::IDS_CONSOLE_USAGE_ERROR),
                         {app.m_pszAppName, platform::LoadString(res::IDS_STATION_NO_PORTS), app.m_pszAppName}));
    return console::kExitUsage;
  }

  // Before any thread starts: Ctrl-C, SIGTERM and SIGHUP come to the
  // station's watcher, which cancels every row.
  console::BlockSignals(true, false);
  if (!window) {
    platform::SetHeadless(true);
    console::PrepareHeadlessToolkit();
  }
  platform::EnsureToolkit(1, argv);

  Policy policy;
  policy.yes = options.yes;
  policy.installAnyway = options.installAnyway;
  policy.force = HasForceSwitch({argv + (argc > 0 ? 1 : 0), argv + argc}, options.ownArguments);
  policy.simulatorLineRate = options.simulatorLineRate;
  policy.historyDb = options.historyDb;
  const std::string program = platform::GetModuleFileName();
  Station station(
      [program](const std::vector<std::string>& arguments, ChildCallbacks callbacks, std::string& error) {
        return StartChildProcess(program, arguments, std::move(callbacks), error);
      },
      policy);
  // The window shows the rows itself; the terminal then gets the summary only.
  const std::unique_ptr<ConsoleView> view = MakeConsoleView(station, options.json ? ViewKind::Json : ViewKind::Text);
  if (!window) station.SetObserver(view.get());
  const auto notice = [&view](const std::string& text) { view->Notice(platform::Latin1ToUtf8(text)); };

  // The simulated testers: one pseudo-terminal each, listed as named ports.
  // Without pseudo-terminals (Windows) each row's own process simulates its
  // tester in-process instead.
  std::vector<PortEntry> namedPorts;
  for (const std::string& path : options.ports) namedPorts.push_back({path, path, std::nullopt});
  std::vector<std::unique_ptr<console::BuiltInSimulator>> simulators;
  for (std::size_t index = 0; index < options.simulateProfiles.size(); ++index) {
    const std::string& profile = options.simulateProfiles[index];
    auto simulator = std::make_unique<console::BuiltInSimulator>();
    std::string error;
    if (!simulator->Start(profile, options.simulatorLineRate, false, error, NthSerialNumber(profile, index))) {
      console::WriteErrorLine(platform::Format(platform::LoadString(res::IDS_STATION_SIM_FAILED), {error}));
      return 4;
    }
    const std::string shown = profile.empty() ? console::BuiltInSimulator::Profiles().front() : profile;
    if (simulator->PortPath() == console::kInProcessPortPath) {
      const std::string name = std::string(console::kInProcessPortPath) + std::to_string(index + 1);
      namedPorts.push_back({name, name, profile});
      notice(platform::Format(platform::LoadString(res::IDS_CONSOLE_SIM_STARTED), {shown, name}));
      continue;
    }
    namedPorts.push_back({simulator->PortPath(), simulator->Port().strDisplayName, std::nullopt});
    notice(platform::Format(platform::LoadString(res::IDS_CONSOLE_SIM_STARTED), {shown, simulator->PortPath()}));
    simulators.push_back(std::move(simulator));
  }

  const bool discover = options.allPorts || (!named && (options.watch || window));
  PortCatalogue catalogue(namedPorts, options.skipPorts, discover);
  const auto addRows = [&] {
    for (const PortEntry& port : catalogue.Current()) station.AddPort(port.path, port.displayName, port.childSimulator);
  };
  addRows();

  bool interrupted = false;
  console::SignalHandlers handlers;
  // Only remembered here (it may come at any moment); the loop acts on it.
  handlers.interrupt = [&interrupted] {
    interrupted = true;
    platform::WakeUiThread();
  };
  const console::SignalWatch signalWatch(handlers);

  DeviceWindow devices;
  const bool watch = options.watch;
  std::unique_ptr<platform::DeviceChangeWatch> deviceWatch;
  if (watch || window) deviceWatch = platform::WatchDeviceChanges(devices);
  const auto lookAtPorts = [&] {
    devices.changed = false;
    addRows();
    station.PortsPresent(catalogue.Present());
  };
  const platform::RepeatingTimer presence(kPresenceInterval, [&] {
    if (station.Watching() || devices.changed) lookAtPorts();
  });
  const platform::RepeatingTimer tick(kTickInterval, [&] {
    station.Tick(platform::Now());
    if (!window) view->Refresh();
  });

  if (window) {
    const platform::RepeatingTimer closeOnInterrupt(kTickInterval, [&interrupted] {
      if (std::exchange(interrupted, false)) RequestStationWindowClose();
    });
    const int status = RunStationWindow(station, watch);
    view->Summary(status);
    return status;
  }

  if (watch) {
    notice(platform::LoadString(res::IDS_STATION_WATCHING));
    station.PortsPresent(catalogue.Present());
    station.SetWatching(true);
  } else {
    if (station.Rows().empty()) {
      notice(platform::LoadString(res::IDS_CONSOLE_NO_PORTS));
    }
    for (std::size_t index = 0; index < station.Rows().size(); ++index) station.Start(index);
  }
  view->Refresh();

  bool cancelled = false;
  for (;;) {
    if (interrupted && !cancelled) {
      interrupted = false;
      cancelled = true;
      notice(platform::LoadString(res::IDS_STATION_CANCELLING_ALL));
      station.SetWatching(false);
      station.CancelAll();
    } else if (interrupted) {
      // Again: each row is asked again (a row whose process missed it).
      interrupted = false;
      station.CancelAll();
    }
    if (!station.AnyRunning() && (!watch || cancelled)) break;
    // The rows and `interrupted` change only in handlers of this thread.
    platform::WaitForMessage(platform::kUiIdleWaitBound);
  }
  const int status = station.ExitStatus(watch ? 3 : 4);
  view->Refresh();
  view->Summary(status);
  return status;
}

}  // namespace station
