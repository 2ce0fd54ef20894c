// The --json output as the interface that programs read (docs/json-protocol.md):
// its first line names the protocol's version, the identification's facts
// come as an event of their own, and a driving program's options leave the
// settings file alone and a tester of a given serial number untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/console_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zqtest::BuildBin;

constexpr auto kProtocolRunDeadline = 60s;

std::vector<Json> ProtocolLines(const std::string& out) {
  std::vector<Json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(Json::parse(line));
  return lines;
}

std::vector<Json> EventsNamed(const std::vector<Json>& lines, const std::string& name) {
  std::vector<Json> found;
  for (const Json& line : lines) {
    if (line.value("event", "") == name) found.push_back(line);
  }
  return found;
}

class JsonProtocolTest : public testing::Test {
 protected:
  JsonProtocolTest() { std::filesystem::copy_file(BuildBin() + "/zq-upgrade", m_dir.File("zq-upgrade")); }

  struct Run {
    std::optional<int> status;
    std::vector<Json> lines;
    std::string err;
  };

  Run Upgrade(std::vector<std::string> arguments) const {
    zqtest::Process process({m_dir.File("zq-upgrade"),
                             std::move(arguments),
                             {{"XDG_DATA_HOME", m_dir.File("data")},
                              {"XDG_CONFIG_HOME", m_dir.File("config")},
                              {"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"QT_QPA_PLATFORM", std::nullopt}}});
    Run run;
    run.status = process.Wait(kProtocolRunDeadline);
    run.lines = ProtocolLines(process.Out());
    run.err = process.Err();
    return run;
  }

  // A simulated tester of `profile` on a pseudo-terminal of its own; its path.
  std::string StartTester(const std::string& profile) {
    m_tester = std::make_unique<zqtest::Process>(
        zqtest::Process::Setup{BuildBin() + "/zq-tester-sim", {"--profile", profile}, {}});
    EXPECT_TRUE(
        m_tester->WaitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }, 10s));
    return m_tester->Out().substr(0, m_tester->Out().find('\n'));
  }

  zqtest::TempDir m_dir;
  std::unique_ptr<zqtest::Process> m_tester;
};

// Every --json output starts with the version line, also the port list.
TEST_F(JsonProtocolTest, FirstLineNamesTheProtocolVersion) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--json", "--simulate=uptodate"},
                                                    std::vector<std::string>{"--json", "--list-ports"}}) {
    const Run run = Upgrade(arguments);
    ASSERT_TRUE(run.status.has_value()) << run.err;
    ASSERT_FALSE(run.lines.empty()) << run.err;
    EXPECT_EQ(run.lines.front(), Json::parse(R"({"event":"start","protocol":1})")) << arguments.back();
    EXPECT_EQ(EventsNamed(run.lines, "start").size(), 1u);
  }
}

// The identification's facts, one event; a tester running the packaged
// version is "same", and with --keep-settings the chosen port is not saved
// (without it, it is: the settings file appears).
TEST_F(JsonProtocolTest, TesterEventAndKeepSettings) {
  const std::string port = StartTester("uptodate");
  const std::string settings = m_dir.File("ZQ.ini");

  const Run kept = Upgrade({"--json", "--port", port, "--keep-settings"});
  ASSERT_EQ(kept.status, 3) << kept.err;
  const std::vector<Json> testers = EventsNamed(kept.lines, "tester");
  ASSERT_EQ(testers.size(), 1u);
  EXPECT_EQ(testers[0].value("serial_number", ""), "ZQ0012345");
  EXPECT_EQ(testers[0].value("firmware_version", ""), "2.21.369");
  EXPECT_EQ(testers[0].value("packaged_version", ""), "2.21.369");
  EXPECT_EQ(testers[0].value("version", ""), "same");
  EXPECT_TRUE(testers[0].value("serial_number_valid", false));
  EXPECT_EQ(kept.lines.back().value("outcome", ""), "not_advised");
  EXPECT_FALSE(std::filesystem::exists(settings));

  const Run saved = Upgrade({"--json", "--port", port});
  ASSERT_EQ(saved.status, 3) << saved.err;
  EXPECT_TRUE(std::filesystem::exists(settings));
}

// --skip-serial: the tester of that serial number is identified and left
// alone (no question, no stage); another serial number is upgraded.
TEST_F(JsonProtocolTest, SkipSerialLeavesThatTesterAlone) {
  const std::string port = StartTester("demo");
  const Run skipped = Upgrade({"--json", "--port", port, "--yes", "--keep-settings", "--skip-serial", "ZQ0012345"});
  ASSERT_EQ(skipped.status, 3) << skipped.err;
  EXPECT_EQ(skipped.lines.back().value("outcome", ""), "skipped");
  EXPECT_EQ(EventsNamed(skipped.lines, "tester").size(), 1u);
  EXPECT_TRUE(EventsNamed(skipped.lines, "progress").empty());
  EXPECT_TRUE(EventsNamed(skipped.lines, "question").empty());

  const Run other = Upgrade({"--json", "--port", port, "--yes", "--keep-settings", "--skip-serial", "ZQ0099999"});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.lines.back().value("outcome", ""), "complete");
}

}  // namespace
