// The console front end end to end: zq-upgrade --console run as a separate
// process against the simulated tester over a pseudo-terminal (the built-in
// one of --simulate, or zq-tester-sim), checked by exit status and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "tests/e2e/console_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::LoadString;

// A whole upgrade over a pseudo-terminal runs in well under this.
constexpr auto kConsoleRunDeadline = 90s;

using zqtest::BuildBin;
using zqtest::Fixed;

struct Outcome {
  std::optional<int> status;
  std::string out;
  std::string err;
};

class ConsoleTest : public testing::Test {
 protected:
  ConsoleTest() {
    // A copy of the program of its own: its settings file lands beside it.
    std::filesystem::copy_file(BuildBin() + "/zq-upgrade", m_dir.File("zq-upgrade"));
  }

  zqtest::Process::Setup Setup(std::vector<std::string> arguments) const {
    return {m_dir.File("zq-upgrade"),
            std::move(arguments),
            {{"XDG_DATA_HOME", m_dir.File("data")},
             {"XDG_CONFIG_HOME", m_dir.File("config")},
             {"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"QT_QPA_PLATFORM", std::nullopt}}};
  }

  Outcome Run(std::vector<std::string> arguments) const {
    zqtest::Process process(Setup(std::move(arguments)));
    Outcome outcome;
    outcome.status = process.Wait(kConsoleRunDeadline);
    outcome.out = process.Out();
    outcome.err = process.Err();
    return outcome;
  }

  zqtest::TempDir m_dir;
};

// Every line of --json output is one JSON object; the last is the result.
std::vector<nlohmann::json> JsonObjectLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(nlohmann::json::parse(line));  // throws on a line that is not JSON
    EXPECT_TRUE(lines.back().is_object()) << line;
  }
  return lines;
}

// The status texts of a --json run, in order.
std::string JsonStatusTexts(const std::vector<nlohmann::json>& lines) {
  std::string texts;
  for (const auto& line : lines) {
    if (line.value("event", "") == "status") texts += line.value("text", "") + "\n";
  }
  return texts;
}

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  bool json;
  int status;
  const char* outcome;     // the result's name in --json output
  std::vector<int> texts;  // string-table texts that must show, in this order
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConsoleCaseTest : public ConsoleTest, public testing::WithParamInterface<Case> {};

TEST_P(ConsoleCaseTest, EndsWithTheExpectedStatusAndShowsWhatHappened) {
  const Case& c = GetParam();
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.begin(), c.json ? "--json" : "--console");
  const Outcome run = Run(arguments);
  ASSERT_EQ(run.status, c.status) << run.out << run.err;

  std::string shown = run.out;
  if (c.json) {
    const std::vector<nlohmann::json> lines = JsonObjectLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().value("event", ""), "result");
    EXPECT_EQ(lines.back().value("exit_status", -1), c.status);
    EXPECT_EQ(lines.back().value("outcome", ""), c.outcome);
    shown = JsonStatusTexts(lines);
    for (const auto& line : lines) {
      if (line.value("event", "") == "message_box") shown += line.value("text", "") + "\n";
    }
  }
  std::size_t from = 0;
  for (const int id : c.texts) {
    const std::size_t at = shown.find(Fixed(id), from);
    ASSERT_NE(at, std::string::npos) << "text " << id << " (in order) missing from:\n" << shown;
    from = at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ConsoleCaseTest,
    testing::Values(
        Case{"UpToDate",
             {"--simulate=uptodate", "--yes"},
             false,
             3,
             "not_advised",
             {res::IDS_TESTER_FOUND, res::IDS_SAME_FIRMWARE, res::IDS_CONSOLE_HINT_INSTALL_ANYWAY}},
        Case{"WrongSerialNumber", {"--simulate=badserial", "--yes"}, true, 3, "not_advised", {res::IDS_TESTER_FOUND}},
        Case{"HipotFirst",
             {"--simulate=hipot", "--yes"},
             true,
             0,
             "complete",
             {res::IDS_HIPOT_UPGRADING, res::IDS_COPYING_FIRMWARE, res::IDS_UPDATE_COMPLETE}},
        Case{"BellDuringTheStream",
             {"--simulate=bell", "--yes"},
             true,
             1,
             "failed",
             {res::IDS_COPYING_FIRMWARE, res::IDS_UPGRADE_ERROR}},
        // The simulated tester in-process, behind the in-memory line (as
        // --simulate always is on Windows): both stages, and the bell.
        Case{"InProcessLine",
             {"--simulate", "--sim-in-process", "--yes"},
             false,
             0,
             "complete",
             {res::IDS_BOOT_UPGRADE, res::IDS_COPYING_FIRMWARE, res::IDS_UPDATE_COMPLETE}},
        Case{"InProcessLineBell",
             {"--simulate=bell", "--sim-in-process", "--yes"},
             true,
             1,
             "failed",
             {res::IDS_COPYING_FIRMWARE, res::IDS_UPGRADE_ERROR}},
        // The power goes after the install's first dot: nothing confirms the
        // firmware, and the run says so (after the 30 s the tester is given).
        Case{"NotConfirmed",
             {"--simulate=installdies", "--yes"},
             true,
             5,
             "unconfirmed",
             {res::IDS_COPYING_FIRMWARE, res::IDS_VERIFYING, res::IDS_UPGRADE_UNCONFIRMED}},
        // Nobody at a terminal to ask, and no --yes: the boot loader update is declined.
        Case{"NoToConsent",
             {"--simulate"},
             false,
             2,
             "cancelled",
             {res::IDS_CONSENT, res::IDS_CONSOLE_NO, res::IDS_CONSOLE_OUTCOME_CANCELLED}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The demonstration tester upgraded over zq-tester-sim: the boot loader
// stage, then the main stage; afterwards the tester reports the packaged
// version, so a second run finds it up to date.
TEST_F(ConsoleTest, DemoTesterIsUpgradedInBothStagesAndThenRunsThePackagedVersion) {
  zqtest::Process simulator({BuildBin() + "/zq-tester-sim", {}, {}});
  ASSERT_TRUE(simulator.WaitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }, 10s));
  const std::string port = simulator.Out().substr(0, simulator.Out().find('\n'));

  const Outcome upgrade = Run({"--console", "--port", port, "--yes"});
  ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
  const std::size_t bootStage = upgrade.out.find(Fixed(res::IDS_BOOT_UPGRADE));
  const std::size_t mainStage = upgrade.out.find(Fixed(res::IDS_COPYING_FIRMWARE));
  ASSERT_NE(bootStage, std::string::npos) << upgrade.out;
  ASSERT_NE(mainStage, std::string::npos) << upgrade.out;
  EXPECT_LT(bootStage, mainStage);
  EXPECT_NE(upgrade.out.find(Fixed(res::IDS_UPDATE_COMPLETE), mainStage), std::string::npos);

  const Outcome after = Run({"--json", "--port", port});
  ASSERT_EQ(after.status, 3) << after.out << after.err;
  std::string report;
  for (const auto& line : JsonObjectLines(after.out)) {
    if (line.value("event", "") == "report") report = line.value("text", "");
  }
  EXPECT_NE(report.find("Firmware Version:  2.21.369"), std::string::npos) << report;
  EXPECT_NE(report.find(Fixed(res::IDS_SAME_FIRMWARE)), std::string::npos) << report;
}

TEST_F(ConsoleTest, NoTesterOnThePort) {
  // A terminal with nobody at its other end.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string port = ptsname(master);

  const Outcome run = Run({"--json", "--port", port});
  close(master);
  ASSERT_EQ(run.status, 3) << run.out << run.err;
  const auto lines = JsonObjectLines(run.out);
  EXPECT_EQ(lines.back().value("outcome", ""), "no_tester");
  EXPECT_NE(JsonStatusTexts(lines).find(platform::Format(LoadString(res::IDS_NO_TESTER), {port})), std::string::npos);
}

// Without a display the console runs by itself and says so; a path that is
// no terminal is listed as given but does not open.
TEST_F(ConsoleTest, PortThatCannotBeOpened) {
  const std::string notATerminal = m_dir.File("not-a-port");
  zqtest::WriteFile(notATerminal, "");
  const Outcome run = Run({"--port", notATerminal});
  ASSERT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_EQ(run.out.rfind(LoadString(res::IDS_CONSOLE_NO_DISPLAY), 0), 0u) << run.out;
  EXPECT_NE(run.out.find(platform::Format(LoadString(res::IDS_OPEN_FAILED), {notATerminal})), std::string::npos)
      << run.out;
}

// The simulated tester's pseudo-terminal is chosen and used, but the port
// that the user saved stays in the settings file.
TEST_F(ConsoleTest, SimulatedPortIsNotSaved) {
  const std::string saved = "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB0\r\n";
  zqtest::WriteFile(m_dir.File("ZQ.ini"), saved);
  const Outcome run = Run({"--console", "--simulate=uptodate", "--yes"});
  ASSERT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_NE(run.out.find(Fixed(res::IDS_TESTER_FOUND)), std::string::npos) << run.out;
  EXPECT_EQ(zqtest::ReadFile(m_dir.File("ZQ.ini")), saved);
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("config")));
}

// A copy in a folder of its own keeps its settings beside itself, and says so.
TEST_F(ConsoleTest, HelpAndPackageInfoNameTheSettingsFile) {
  for (const char* option : {"--help", "--package-info"}) {
    const Outcome run = Run({option});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(m_dir.File("ZQ.ini") + "\n"), std::string::npos) << option << ":\n" << run.out;
  }
}

// Ctrl-C during the stream presses Cancel: the worker stops, the upgrade
// ends as aborted, and the box with string 122 was shown.
TEST_F(ConsoleTest, InterruptCancelsTheUpgrade) {
  // At the real line rate the stream takes minutes: the interrupt lands in it.
  zqtest::Process process(Setup({"--console", "--simulate=uptodate", "--sim-line-rate", "--install-anyway", "--yes"}));
  ASSERT_TRUE(process.WaitForOutput(
      [](const std::string& out) { return out.find(Fixed(res::IDS_COPYING_FIRMWARE)) != std::string::npos; }, 60s))
      << process.Out();
  process.Signal(SIGINT);
  ASSERT_EQ(process.Wait(kConsoleRunDeadline), 2) << process.Out() << process.Err();
  EXPECT_NE(process.Out().find(LoadString(res::IDS_CANCELLED)), std::string::npos) << process.Out();
  EXPECT_NE(process.Out().find(LoadString(res::IDS_ABORTED)), std::string::npos) << process.Out();
}

}  // namespace
