// The program's own options: what they set, what is bad usage, and that the
// force-switch scan passes over them and their values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>

#include "app/zq_upgrade_app.h"
#include "console/options.h"
#include "console/simulator.h"
#include "platform/resource.h"
#include "res/resource_ids.h"
#include "tests/support/temp_dir.h"

namespace {

// Every test here parses through this helper, which hands over the built-in simulator's own
// profile names. A value such as "hipot" is therefore checked against the real list, and renaming
// that profile would break the tests that use it. A bad command line comes back as a text in
// error, which is empty on success.
console::ParseResult Parse(const std::vector<std::string>& arguments) {
  return console::ParseOptions(arguments, console::BuiltInSimulator::Profiles());
}

TEST(ConsoleOptionsTest, OptionsAndTheirValues) {
  // The mix is deliberate: "-F" and "/Embedding" stand between the program's own options and must
  // neither stop the parse nor count as errors. "--port" takes the following argument as its
  // value, while "--simulate=hipot" carries its value in the same argument, so ownArguments later
  // holds two entries for the first and one for the second.
  const auto parsed = Parse({"--json", "-F", "--port", "/dev/ttyUSB0", "--simulate=hipot", "--yes", "/Embedding"});
  ASSERT_EQ(parsed.error, "");
  const console::Options& options = parsed.options;
  EXPECT_TRUE(options.json);
  EXPECT_TRUE(options.console);  // --json runs in the terminal
  EXPECT_TRUE(options.yes);
  // Answering yes does not imply installing anyway; that is a separate consent and must stay off
  // unless asked for.
  EXPECT_FALSE(options.installAnyway);
  EXPECT_EQ(options.port, "/dev/ttyUSB0");
  EXPECT_EQ(options.simulateProfile, "hipot");
  // The application's own switches are not ours.
  EXPECT_EQ(options.ownArguments,
            (std::vector<std::string>{"--json", "--port", "/dev/ttyUSB0", "--simulate=hipot", "--yes"}));

  EXPECT_EQ(Parse({"--simulate"}).options.simulateProfile, "");  // the default profile
  EXPECT_TRUE(Parse({"--simulate", "--sim-in-process"}).options.simulatorInProcess);
  EXPECT_EQ(Parse({"--port=/dev/pts/3"}).options.port, "/dev/pts/3");
}

TEST(ConsoleOptionsTest, BadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--fast"},               // unknown
      {"--port"},               // no value
      {"--port="},              // empty value
      {"--simulate=nonesuch"},  // unknown profile
      {"--yes=1"},              // a flag with a value
      {"--sim-line-rate"},      // only with --simulate
      {"--sim-in-process"},     // only with --simulate
  };
  // Only the presence of an error is checked, not its wording, so messages can change without
  // touching this table.
  for (const auto& arguments : cases) {
    EXPECT_NE(Parse(arguments).error, "") << testing::PrintToString(arguments);
  }
  // The same "--fast" is rejected in the table above, so the separator alone makes the difference.
  EXPECT_EQ(Parse({"--", "--fast"}).error, "");  // after "--" everything is the application's
}

// The terminal is chosen by option, or by itself when the GUI has nothing to
// show on; a toolkit platform that draws without a display means the GUI.
TEST(ConsoleOptionsTest, RunsInTheConsoleOnlyWithoutDisplayAndPlatform) {
  // The three environment strings are DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, in that order.
  // With no option given, one non-empty string is enough for the GUI. The last two rows show that
  // an option wins over the environment: "--console" with display ":0" still runs in the terminal.
  const struct {
    console::DisplayEnvironment environment;
    std::vector<std::string> arguments;
    bool inConsole;
  } cases[] = {
      {{"", "", ""}, {}, true},
      {{":0", "", ""}, {}, false},
      {{"", "wayland-0", ""}, {}, false},
      {{"", "", "offscreen"}, {}, false},
      {{"", "", "linuxfb"}, {}, false},
      {{"", "", "eglfs"}, {}, false},
      {{"", "", "vnc"}, {}, false},
      {{":0", "", ""}, {"--console"}, true},
      {{"", "", "offscreen"}, {"--json"}, true},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.arguments);
    EXPECT_EQ(console::RunsInConsole(parsed.options, c.environment), c.inConsole)
        << "DISPLAY=" << c.environment.display << " WAYLAND_DISPLAY=" << c.environment.waylandDisplay
        << " QT_QPA_PLATFORM=" << c.environment.qpaPlatform << " " << testing::PrintToString(c.arguments);
  }
}

// Every option the help names exists, and none has "-f" in it: the force
// switch is "-F" anywhere on the command line, in any letter case. Both
// systems' helps name the same options, and each names what differs as its
// users know it.
TEST(ConsoleOptionsTest, EachSystemsHelpNamesTheRealOptionsInItsOwnTerms) {
  using console::HelpSystem;
  // Each text in names must occur in that system's help and each in notNamed must be absent. The
  // "%%" entry catches a doubled percent sign left over from a format string, where users should
  // read %APPDATA%.
  const struct {
    HelpSystem system;
    std::vector<std::string> names, notNamed;
  } systems[] = {
      {HelpSystem::Linux,
       {"DISPLAY", "pseudo-terminal", "SIGUSR1", "$XDG_CONFIG_HOME"},
       {"%APPDATA%", "zq-upgrade.com", "COM5"}},
      {HelpSystem::Windows,
       {"%APPDATA%\\zq-upgrade\\ZQ.ini", "zq-upgrade.com", "COM5", "Ctrl-Break", "%ERRORLEVEL%",
        "\"Simulated tester\" window"},
       {"DISPLAY", "WAYLAND", "QT_QPA_PLATFORM", "pseudo-terminal", "SIGUSR1", "XDG", "~/.config", "%%"}},
  };
  std::map<HelpSystem, std::set<std::string>> optionsNamed;
  for (const auto& system : systems) {
    // The system is a parameter, so both helps are checked whatever platform the test runs on. The
    // profiles and the two paths are made-up inputs that are looked for again below.
    const std::string help =
        console::HelpText(system.system, "zq-upgrade", {"demo", "hipot"}, "/some/ZQ.ini", "/some/history.db");
    // A match ends at the first character that is neither a lower-case letter nor a hyphen, so
    // "--history=csv" in the help yields "--history".
    const std::regex optionPattern("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), optionPattern); it != std::sregex_iterator(); ++it) {
      std::string option = it->str();
      std::string lower = option;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      EXPECT_EQ(lower.find("-f"), std::string::npos) << option;
      // An option that needs a value or a companion gets it here, so that an error means the
      // parser does not know the option. A new option of that kind named in the help needs its own
      // line. "--simulate" is added after the option that depends on it, so the parser may judge
      // that dependency only once it has seen all arguments.
      std::vector<std::string> arguments{option};
      if (option == "--port") arguments.push_back("/dev/ttyS0");
      if (option == "--sim-line-rate" || option == "--sim-in-process") arguments.push_back("--simulate");
      if (option == "--history-db") arguments.push_back("history.db");
      if (option == "--serial") arguments.insert(arguments.end(), {"ZQ0012345", "--history"});
      if (option == "--since") arguments.insert(arguments.end(), {"2026-12-01", "--history"});
      if (option == "--outcome") arguments.insert(arguments.end(), {"failed", "--history"});
      EXPECT_EQ(Parse(arguments).error, "") << option;
      optionsNamed[system.system].insert(option);
    }
    for (const std::string& text : system.names) EXPECT_NE(help.find(text), std::string::npos) << text;
    for (const std::string& text : system.notNamed) EXPECT_EQ(help.find(text), std::string::npos) << text;
    EXPECT_NE(help.find("demo, hipot"), std::string::npos) << "the simulator's profiles";
    EXPECT_NE(help.find("This run's file: /some/ZQ.ini"), std::string::npos);
    EXPECT_NE(help.find("this run's is /some/history.db"), std::string::npos);
  }
  // Without this lower bound, a pattern that matched nothing would leave two empty sets, and the
  // comparison below would pass. Sets count an option once however often the help names it.
  EXPECT_GE(optionsNamed[HelpSystem::Linux].size(), 17u);
  EXPECT_EQ(optionsNamed[HelpSystem::Windows], optionsNamed[HelpSystem::Linux]);
}

// The history's options: their values, and what they need.
TEST(ConsoleOptionsTest, HistoryOptionsTakeTheirValuesOrSayWhatIsWrong) {
  // The date "2026-02-30" has the right shape but names no real day, so checking the digits alone
  // is not enough.
  const struct {
    std::vector<std::string> arguments;
    int error;  // 0: none
  } cases[] = {
      {{"--history"}, 0},
      {{"--history=csv", "--serial", "ZQ1", "--outcome=interrupted", "--since", "2026-12-01T08:00Z"}, 0},
      {{"--history=xml"}, res::IDS_HISTORY_BAD_FORMAT},
      {{"--history", "--since", "yesterday"}, res::IDS_HISTORY_BAD_DATE},
      {{"--history", "--since", "2026-02-30"}, res::IDS_HISTORY_BAD_DATE},
      {{"--history", "--outcome", "done"}, res::IDS_HISTORY_BAD_OUTCOME},
      {{"--serial", "ZQ1"}, res::IDS_HISTORY_NEEDS_HISTORY},
      {{"--history-db"}, res::IDS_CONSOLE_MISSING_VALUE},
      {{"--history-clear=now"}, res::IDS_CONSOLE_UNEXPECTED_VALUE},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.arguments);
    const std::string expected = platform::LoadString(c.error);
    if (c.error == 0) {
      EXPECT_EQ(parsed.error, "") << testing::PrintToString(c.arguments);
    } else {
      // The message has values filled in, so only the part of the resource string before its first
      // '%' is compared, as a prefix. A string without '%' is compared whole, because find then
      // returns npos.
      EXPECT_EQ(parsed.error.rfind(expected.substr(0, expected.find('%')), 0), 0u)
          << testing::PrintToString(c.arguments) << ": " << parsed.error;
    }
  }
  const auto parsed = Parse({"--history", "--since", "2026-12-01T08:00Z", "--history-db", "/tmp/h.db"});
  // A time given to the minute is stored in full form, with seconds and milliseconds added as
  // zeros.
  EXPECT_EQ(parsed.options.historySince, "2026-12-01T08:00:00.000Z");
  EXPECT_EQ(parsed.options.historyDb, "/tmp/h.db");
}

TEST(ConsoleOptionsTest, ForceScanPassesOverOurOptionsButNotOverMinusF) {
  // A normal start writes a registration and looks for settings beside the executable; both are
  // pointed at a temporary folder to keep the user's own files out of the test.
  zqtest::TempDir home;
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  platform::SetModuleFileNameForTest(home.File("zq-upgrade"));
  // The scan takes an argument holding a minus and an F as the switch, and device names such as
  // "usb-FTDI" hold both. The third row has such a name and a separate "-F", which must still
  // count.
  const struct {
    std::vector<std::string> arguments;
    bool force;
  } cases[] = {
      {{"--port", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A-F00-if00-port0"}, false},
      {{"--port=/dev/serial/by-id/usb-FTDI-F"}, false},
      {{"--console", "--port", "/dev/serial/by-id/usb-FTDI-F", "-F"}, true},
      {{"-f", "--yes"}, true},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.arguments);
    ASSERT_EQ(parsed.error, "");
    CZQUpgradeApp app;
    app.m_runWizard = [] {};
    app.m_arguments = c.arguments;
    // This has to be set before InitInstance, which does the scan. It lists the port's value as
    // well as "--port" itself, since the value is what would trigger the switch.
    app.m_ownOptionArguments = parsed.options.ownArguments;
    app.InitInstance();
    EXPECT_EQ(app.m_bForce != 0, c.force) << testing::PrintToString(c.arguments);
  }
  // Both settings are process-wide, so later tests in the same process would otherwise still see
  // this test's folder.
  platform::SetModuleFileNameForTest("");
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
