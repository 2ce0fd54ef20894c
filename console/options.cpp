/*
 * Turns the command line into an Options value, decides between console and GUI, and builds the
 * help text. ParseOptions makes one pass, picks out the arguments that begin with "--" and stops
 * at the first error; checks that involve two options follow after the loop, so the order on the
 * command line does not matter. What it consumes is also collected in ownArguments, which tells
 * the program's own arguments from the application's. No function here prints or exits: errors
 * come back as text.
 */
#include "console/options.h"

#include <algorithm>
#include <string_view>

#include "history/outcome.h"
#include "history/time_text.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace console {
namespace {

// Where the help's option descriptions start, and where its lines end.
constexpr std::size_t kHelpIndent = 24;
// Counts the whole line, indent included, which leaves 90 - 24 = 66 columns for the profiles.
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

}  // namespace

// On an error the options hold only what was read up to that point, so callers must look at
// result.error before using them.
ParseResult ParseOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& simulatorProfiles) {
  ParseResult result;
  Options& options = result.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0) continue;  // the application's
    // Recorded before the name is known, so the list also holds "--" itself and an option that is
    // then refused.
    options.ownArguments.push_back(argument);
    if (argument == "--") {
      // Everything after it is the application's, even when it looks like
      // one of our options.
      break;
    }

    // Only the first "=" divides: "--port=a=b" gives the name "--port" and the value "a=b".
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::optional<std::string> inlineValue =
        equals == std::string::npos ? std::nullopt : std::optional<std::string>(argument.substr(equals + 1));

    // An option's value: behind "=", or the next argument.
    auto value = [&]() -> std::optional<std::string> {
      // The inline value wins, and the next argument is then left alone.
      if (inlineValue) return inlineValue;
      if (i + 1 < arguments.size()) {
        // Advancing i here makes the loop skip the value, which would otherwise be looked at as an
        // argument of its own. It is recorded as the program's own too.
        options.ownArguments.push_back(arguments[++i]);
        return arguments[i];
      }
      result.error = Error(res::IDS_CONSOLE_MISSING_VALUE, {name});
      return std::nullopt;
    };

    auto flag = [&](bool& target) {
      // A switch refuses any value, so "--yes=no" is an error and cannot be mistaken for a yes.
      // The target then stays unchanged.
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
      // JSON output implies the console. The "or" keeps an earlier --console.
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
      options.port = value();
      // Catches "--port=", where a value is present but empty; a value that is missing altogether
      // has been reported by value().
      if (options.port && options.port->empty()) result.error = Error(res::IDS_CONSOLE_MISSING_VALUE, {name});
    } else if (name == "--history") {
      // Only the "=" form carries a format. In "--history csv" the second word is not consumed and
      // stays the application's, because the format is optional and a following word could not be
      // told from it.
      options.history = inlineValue.value_or("");
      // "table" is the default spelled out, so both ways of asking for it are stored alike and
      // later code has only "csv" to tell apart.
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
      // The error is tested first, so a report already made by value() is not replaced.
      if (result.error.empty() && options.historySerial.empty())
        result.error = Error(res::IDS_CONSOLE_MISSING_VALUE, {name});
    } else if (name == "--since") {
      const std::string date = value().value_or("");
      const std::optional<std::string> bound = history::SinceBound(date);
      // With no argument left, value() has already set the more exact message, and the bad date
      // text must not cover it.
      if (!bound && result.error.empty()) {
        result.error = Error(res::IDS_HISTORY_BAD_DATE, {name, date});
      } else if (bound) {
        // The bound made by SinceBound is kept, not the date as typed, so the filter receives it
        // ready for use.
        options.historySince = *bound;
      }
    } else if (name == "--outcome") {
      options.historyOutcome = value().value_or("");
      if (result.error.empty() && !history::IsKnownOutcome(options.historyOutcome)) {
        // The message lists the accepted names, taken from the history's own list so that the two
        // cannot drift apart.
        result.error = Error(res::IDS_HISTORY_BAD_OUTCOME, {options.historyOutcome, Joined(history::OutcomeNames())});
      }
    } else if (name == "--simulate") {
      // Like --history, this takes a value only behind "=". Without one the check against the
      // known profiles is skipped, and the option still counts as given.
      const std::string profile = inlineValue.value_or("");
      if (!profile.empty() &&
          std::find(simulatorProfiles.begin(), simulatorProfiles.end(), profile) == simulatorProfiles.end()) {
        result.error = Error(res::IDS_CONSOLE_UNKNOWN_PROFILE, {profile, Joined(simulatorProfiles)});
      }
      options.simulateProfile = profile;
    } else {
      // Reports the whole argument, with any "=value", as the user typed it.
      result.error = Error(res::IDS_CONSOLE_UNKNOWN_OPTION, {argument});
    }
    // Stops at the first error, so that a later option cannot overwrite its message.
    if (!result.error.empty()) return result;
  }
  // These options mean nothing without their partner. The chain reports one missing partner at a
  // time, in this fixed order.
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
  }
  return result;
}

// One non-empty setting is enough to count as a display. A Qt platform chosen by hand counts too,
// since it may need neither of the other two.
bool NoDisplay(const DisplayEnvironment& environment) {
  return environment.display.empty() && environment.waylandDisplay.empty() && environment.qpaPlatform.empty();
}

// An explicit request wins even where a display exists; --json arrives here as console, set by
// ParseOptions.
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
    // Wraps before a name that would pass the width, counting 2 for the ", " before it: at 80
    // columns a name of 8 gives 90 and stays, one of 9 gives 91 and moves down. The first test
    // keeps a name that is too long by itself from leaving an empty line above it.
    if (line.size() > indent.size() && line.size() + profile.size() + 2 > kHelpWidth) {
      profiles += line + ",\n";
      line = indent;
    }
    line += (line.size() > indent.size() ? ", " : "") + profile;
  }
  // The last line is still pending after the loop and takes neither comma nor line break.
  profiles += line;
  const int textId = system == HelpSystem::Windows ? res::IDS_CONSOLE_HELP_WINDOWS : res::IDS_CONSOLE_HELP;
  // The order of the arguments is fixed by the placeholders in the text resource, so both systems'
  // help texts must number them alike.
  return platform::Format(platform::LoadString(textId), {program, profiles, settingsFile, historyFile});
}

}  // namespace console
