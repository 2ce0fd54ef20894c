#include "console/options.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "history/outcome.h"
#include "history/time_text.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace console {
namespace {

// Where the help's option descriptions start, and where its lines end.
constexpr std::size_t kHelpIndent = 24;
constexpr std::size_t kHelpWidth = 90;

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string Error(int id, std::initializer_list<platform::FormatArg> args) {
  return platform::Format(platform::LoadString(id), args);
}

// The most simulated testers one --simulate starts (one pseudo-terminal and
// one upgrade each).
constexpr std::size_t kMaxSimulatedTesters = 64;

// --simulate's value: empty (one tester of the default profile), a profile,
// a count of testers of the default profile, or a list of profiles
// separated by commas. The profiles of the testers, "" for the default.
std::vector<std::string> SimulatedTesters(const std::string& value, const std::vector<std::string>& profiles,
                                          std::string& error) {
  if (!value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const std::size_t count = value.size() <= 3 ? std::stoul(value) : kMaxSimulatedTesters + 1;
    if (count == 0 || count > kMaxSimulatedTesters) {
      error = Error(res::IDS_STATION_BAD_TESTER_COUNT, {value, static_cast<int>(kMaxSimulatedTesters)});
      return {};
    }
    return std::vector<std::string>(count, "");
  }
  if (value.empty()) return {""};
  std::vector<std::string> testers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::string profile = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (std::find(profiles.begin(), profiles.end(), profile) == profiles.end()) {
      error = Error(res::IDS_CONSOLE_UNKNOWN_PROFILE, {profile, Joined(profiles)});
      return {};
    }
    testers.push_back(profile);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (testers.size() > kMaxSimulatedTesters) {
    error = Error(res::IDS_STATION_BAD_TESTER_COUNT,
                  {std::to_string(testers.size()), static_cast<int>(kMaxSimulatedTesters)});
    return {};
  }
  return testers;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& simulatorProfiles) {
  ParseResult result;
  Options& options = result.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0) continue;  // the application's
    options.ownArguments.push_back(argument);
    if (argument == "--") {
      // Everything after it is the application's, even when it looks like
      // one of our options.
      break;
    }

    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::optional<std::string> inlineValue =
        equals == std::string::npos ? std::nullopt : std::optional<std::string>(argument.substr(equals + 1));

    // The value of an option that takes one: inline (--port=PATH) or the
    // next argument; nothing, with the error set, when there is none.
    auto value = [&]() -> std::optional<std::string> {
      std::optional<std::string> given = inlineValue;
      if (!given && i + 1 < arguments.size()) {
        given = arguments[++i];
        options.ownArguments.push_back(*given);
      }
      if (!given || given->empty()) {
        result.error = Error(res::IDS_CONSOLE_MISSING_VALUE, {name});
        return std::nullopt;
      }
      return given;
    };
    auto flag = [&](bool& target) {
      if (inlineValue) {
        result.error = Error(res::IDS_CONSOLE_UNEXPECTED_VALUE, {name});
        return;
      }
      target = true;
    };

    if (name == "--help") {
      flag(options.help);
    } else if (name == "--console") {
      flag(options.console);
    } else if (name == "--json") {
      flag(options.json);
      options.console = options.console || options.json;
    } else if (name == "--yes") {
      flag(options.yes);
    } else if (name == "--install-anyway") {
      flag(options.installAnyway);
    } else if (name == "--list-ports") {
      flag(options.listPorts);
    } else if (name == "--package-info") {
      flag(options.packageInfo);
    } else if (name == "--sim-line-rate") {
      flag(options.simulatorLineRate);
    } else if (name == "--sim-in-process") {
      flag(options.simulatorInProcess);
    } else if (name == "--port") {
      if (const std::optional<std::string> path = value()) {
        options.port = *path;
        options.ports.push_back(*path);
      }
    } else if (name == "--history") {
      options.history = inlineValue.value_or("");
      if (*options.history == "table") options.history = "";
      if (!options.history->empty() && *options.history != "csv") {
        result.error = Error(res::IDS_HISTORY_BAD_FORMAT, {*options.history});
      }
    } else if (name == "--history-db") {
      options.historyDb = value();
      if (options.historyDb && options.historyDb->empty()) result.error = Error(res::IDS_CONSOLE_MISSING_VALUE, {name});
    } else if (name == "--history-clear") {
      flag(options.historyClear);
    } else if (name == "--serial") {
      options.historySerial = value().value_or("");
      if (result.error.empty() && options.historySerial.empty())
        result.error = Error(res::IDS_CONSOLE_MISSING_VALUE, {name});
    } else if (name == "--since") {
      const std::string date = value().value_or("");
      const std::optional<std::string> bound = history::SinceBound(date);
      if (!bound && result.error.empty()) {
        result.error = Error(res::IDS_HISTORY_BAD_DATE, {name, date});
      } else if (bound) {
        options.historySince = *bound;
      }
    } else if (name == "--outcome") {
      options.historyOutcome = value().value_or("");
      if (result.error.empty() && !history::IsKnownOutcome(options.historyOutcome)) {
        result.error = Error(res::IDS_HISTORY_BAD_OUTCOME, {options.historyOutcome, Joined(history::OutcomeNames())});
      }
    } else if (name == "--simulate") {
      options.simulateProfiles = SimulatedTesters(inlineValue.value_or(""), simulatorProfiles, result.error);
      options.simulateProfile = options.simulateProfiles.empty() ? "" : options.simulateProfiles.front();
    } else if (name == "--station") {
      flag(options.station);
    } else if (name == "--all") {
      flag(options.allPorts);
    } else if (name == "--skip") {
      if (const std::optional<std::string> path = value()) options.skipPorts.push_back(*path);
    } else if (name == "--watch") {
      flag(options.watch);
    } else if (name == "--keep-settings") {
      flag(options.keepSettings);
    } else if (name == "--skip-serial") {
      if (const std::optional<std::string> serial = value()) options.skipSerials.push_back(*serial);
    } else {
      result.error = Error(res::IDS_CONSOLE_UNKNOWN_OPTION, {argument});
    }
    if (!result.error.empty()) return result;
  }
  if (options.simulatorLineRate && !options.simulateProfile) {
    result.error = Error(res::IDS_CONSOLE_NEEDS_SIMULATE, {"--sim-line-rate"});
  } else if (options.simulatorInProcess && !options.simulateProfile) {
    result.error = Error(res::IDS_CONSOLE_NEEDS_SIMULATE, {"--sim-in-process"});
  } else if (!options.history && !options.historySerial.empty()) {
    result.error = Error(res::IDS_HISTORY_NEEDS_HISTORY, {"--serial"});
  } else if (!options.history && !options.historySince.empty()) {
    result.error = Error(res::IDS_HISTORY_NEEDS_HISTORY, {"--since"});
  } else if (!options.history && !options.historyOutcome.empty()) {
    result.error = Error(res::IDS_HISTORY_NEEDS_HISTORY, {"--outcome"});
  } else if (!options.station) {
    // What only the station does.
    const std::pair<bool, const char*> stationOnly[] = {
        {options.allPorts, "--all"},
        {!options.skipPorts.empty(), "--skip"},
        {options.watch, "--watch"},
        {options.ports.size() > 1, "--port"},
        {options.simulateProfiles.size() > 1, "--simulate"},
    };
    for (const auto& [given, option] : stationOnly) {
      if (given) {
        result.error = Error(res::IDS_STATION_NEEDS_STATION, {option});
        break;
      }
    }
  }
  return result;
}

bool NoDisplay(const DisplayEnvironment& environment) {
  return environment.display.empty() && environment.waylandDisplay.empty() && environment.qpaPlatform.empty();
}

bool RunsInConsole(const Options& options, const DisplayEnvironment& environment) {
  return options.console || NoDisplay(environment);
}

std::string HelpText(HelpSystem system, const std::string& program, const std::vector<std::string>& simulatorProfiles,
                     const std::string& settingsFile, const std::string& historyFile) {
  // The simulator's profiles, indented under their option.
  const std::string indent(kHelpIndent, ' ');
  std::string profiles;
  std::string line = indent;
  for (const std::string& profile : simulatorProfiles) {
    if (line.size() > indent.size() && line.size() + profile.size() + 2 > kHelpWidth) {
      profiles += line + ",\n";
      line = indent;
    }
    line += (line.size() > indent.size() ? ", " : "") + profile;
  }
  profiles += line;
  const int textId = system == HelpSystem::Windows ? res::IDS_CONSOLE_HELP_WINDOWS : res::IDS_CONSOLE_HELP;
  return platform::Format(platform::LoadString(textId), {program, profiles, settingsFile, historyFile});
}

}  // namespace console
