// The program's own command-line options (those that begin with "--").
//
// The wizard's command line belongs to the application object: "-F" anywhere
// and the registration switches. The options added for the console, the
// simulator and port listing are taken out here, before start-up sees the
// arguments; the application is told which arguments (and which values, such
// as a port path that contains "-F") are ours, so that its force-switch scan
// passes over them. No option of ours contains "-f".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace console {

struct Options {
  bool help = false;
  bool console = false;                        // --console (or --json)
  bool json = false;                           // --json
  bool yes = false;                            // --yes
  bool installAnyway = false;                  // --install-anyway
  bool listPorts = false;                      // --list-ports
  bool packageInfo = false;                    // --package-info
  std::optional<std::string> port;             // --port PATH
  std::optional<std::string> simulateProfile;  // --simulate[=PROFILE]; empty: the default profile
  bool simulatorLineRate = false;              // --sim-line-rate
  bool simulatorInProcess = false;             // --sim-in-process
  // The upgrade history.
  std::optional<std::string> history;    // --history[=FORMAT]: empty (table or window) or "csv"
  std::optional<std::string> historyDb;  // --history-db PATH
  bool historyClear = false;             // --history-clear
  std::string historySerial;             // --serial S
  std::string historySince;              // --since DATE, as the UTC text of that moment
  std::string historyOutcome;            // --outcome NAME

  // Every argument that belongs to our options, values included.
  std::vector<std::string> ownArguments;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line was good
};

// Parses argv[1..]. Arguments that do not begin with "--" are the
// application's and are left alone. `simulatorProfiles` are the valid
// profile names for --simulate=PROFILE.
ParseResult ParseOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& simulatorProfiles);

// The environment that decides where the GUI could show: the values of
// DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM (empty when unset).
struct DisplayEnvironment {
  std::string display;
  std::string waylandDisplay;
  std::string qpaPlatform;
};

// True when the GUI has nothing to show on, so the wizard runs in the
// terminal by itself: no X or Wayland display, and no toolkit platform
// chosen. A chosen platform (offscreen, linuxfb, eglfs, vnc, ...) draws
// without a display and is the user's explicit wish for the GUI.
bool NoDisplay(const DisplayEnvironment& environment);

// Whether the wizard runs in the terminal: --console or --json, or
// NoDisplay.
bool RunsInConsole(const Options& options, const DisplayEnvironment& environment);

// Which system's help --help prints: each names what its users know there
// (the display variables, pseudo-terminals, SIGUSR1 and the XDG folders on
// Linux; the console program, COM ports and %APPDATA% on Windows).
enum class HelpSystem { Linux, Windows };

// The text of --help: the program's name, the simulator's profiles (listed
// under their option, as many to a line as fit), the settings file and the
// upgrade history of this run.
std::string HelpText(HelpSystem system, const std::string& program, const std::vector<std::string>& simulatorProfiles,
                     const std::string& settingsFile, const std::string& historyFile);

}  // namespace console
