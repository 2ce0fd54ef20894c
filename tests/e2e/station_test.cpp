// The upgrade station end to end: zq-upgrade --station run as a process with
// simulated testers on pseudo-terminals (zq-tester-sim, each with its own
// faults), checked by its --json lines (docs/json-protocol.md), its plain
// output and its exit status. Each row's upgrade is a process of its own;
// one that fails, is cut off, is killed or is cancelled ends its own row only.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "tests/e2e/console_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zqtest::BuildBin;

constexpr auto kStationDeadline = 45s;
// The boot loader already up to date: the upgrade goes straight to the main
// image, so that a test reaches the stream within a second or two.
const std::vector<std::string> kCurrentBootLoader{"--boot-version", "1.0.14"};

std::vector<Json> JsonLinesAmongOthers(const std::string& out) {
  std::vector<Json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    Json parsed = Json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
  }
  return lines;
}

// Whether the station has written a main-stream progress line of the upgrade on `port`.
bool Streaming(const std::string& out, const std::string& port) {
  for (const Json& line : JsonLinesAmongOthers(out)) {
    if (line.value("event", "") != "child" || line.value("port", "") != port) continue;
    const Json& child = line["child"];
    if (child.value("event", "") == "progress" && child.value("position", 0) > child.value("lower", 0)) return true;
  }
  return false;
}

// The process ids of `parent`'s children whose command line holds `argument`.
std::vector<pid_t> ChildrenWith(pid_t parent, const std::string& argument) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid != parent) continue;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (arguments.find(std::string(1, '\0') + argument + '\0') != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

class StationTest : public testing::Test {
 protected:
  StationTest() { std::filesystem::copy_file(BuildBin() + "/zq-upgrade", m_dir.File("zq-upgrade")); }

  // A simulated tester on a pseudo-terminal of its own; its path.
  std::string StartTester(std::vector<std::string> arguments) {
    m_testers.push_back(
        std::make_unique<zqtest::Process>(zqtest::Process::Setup{BuildBin() + "/zq-tester-sim", arguments, {}}));
    zqtest::Process& tester = *m_testers.back();
    EXPECT_TRUE(tester.WaitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }, 10s));
    return tester.Out().substr(0, tester.Out().find('\n'));
  }

  std::unique_ptr<zqtest::Process> Station(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "--station");
    return std::make_unique<zqtest::Process>(zqtest::Process::Setup{m_dir.File("zq-upgrade"),
                                                                    arguments,
                                                                    {{"XDG_DATA_HOME", m_dir.File("data")},
                                                                     {"XDG_CONFIG_HOME", m_dir.File("config")},
                                                                     {"DISPLAY", std::nullopt},
                                                                     {"WAYLAND_DISPLAY", std::nullopt},
                                                                     {"QT_QPA_PLATFORM", std::nullopt}}});
  }

  // Each port's row_ended event, and the station's result.
  struct Ends {
    std::map<std::string, Json> rows;
    Json result;
    Json summary;
  };
  static Ends EndsOf(const std::string& out) {
    Ends ends;
    for (const Json& line : JsonLinesAmongOthers(out)) {
      const std::string event = line.value("event", "");
      if (event == "row_ended") ends.rows[line.value("port", "")] = line;
      if (event == "result") ends.result = line;
      if (event == "summary") ends.summary = line;
    }
    return ends;
  }

  zqtest::TempDir m_dir;
  std::vector<std::unique_ptr<zqtest::Process>> m_testers;
};

// Five testers at once, each to its own end: one completes, one rings the
// bell, one is up to date, one's cable comes off in the main stream, and
// one's upgrade process is killed mid-stream. The exit status is the
// gravest (failed), and the summary names the failed ports.
TEST_F(StationTest, EveryRowEndsInItsOwnOutcome) {
  auto with = [](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), kCurrentBootLoader.begin(), kCurrentBootLoader.end());
    return arguments;
  };
  const std::string complete = StartTester(with({"--serial", "ZQ0012345"}));
  const std::string bell = StartTester(with({"--serial", "ZQ0012346", "--bell-at-record", "1000"}));
  const std::string upToDate = StartTester({"--profile", "uptodate", "--serial", "ZQ0012347"});
  const std::string unplugged = StartTester(with({"--serial", "ZQ0012348", "--disconnect-after", "200000"}));
  // At the line's own rate its stream lasts minutes: the kill lands in it.
  const std::string killed = StartTester(with({"--serial", "ZQ0012349", "--line-rate"}));

  auto station = Station({"--json", "--yes", "--port", complete, "--port", bell, "--port", upToDate, "--port",
                          unplugged, "--port", killed});
  ASSERT_TRUE(station->WaitForOutput([&](const std::string& out) { return Streaming(out, killed); }, 30s))
      << station->Out() << station->Err();
  const std::vector<pid_t> upgrade = ChildrenWith(station->Pid(), killed);
  ASSERT_EQ(upgrade.size(), 1u);
  ASSERT_EQ(kill(upgrade[0], SIGKILL), 0);

  ASSERT_EQ(station->Wait(kStationDeadline), 1) << station->Out() << station->Err();
  const Ends ends = EndsOf(station->Out());
  ASSERT_EQ(ends.rows.size(), 5u) << station->Out();
  const std::map<std::string, std::string> expected{
      {complete, "complete"}, {bell, "failed"}, {upToDate, "up_to_date"}, {unplugged, "failed"}, {killed, "failed"}};
  for (const auto& [port, verdict] : expected) {
    EXPECT_EQ(ends.rows.at(port).value("verdict", ""), verdict) << port << ": " << ends.rows.at(port).dump();
  }
  // Each process said how its upgrade ended, except the one that was killed.
  for (const std::string& port : {complete, bell, upToDate, unplugged}) {
    EXPECT_EQ(ends.rows.at(port)["process"].value("how", "").rfind("exit status ", 0), 0u) << port;
  }
  const Json& killedRow = ends.rows.at(killed);
  EXPECT_EQ(killedRow["process"].value("how", ""), "SIGKILL");
  EXPECT_EQ(killedRow.value("text", ""),
            platform::Format(platform::LoadString(res::IDS_STATION_PROCESS_ENDED), {"SIGKILL"}));
  EXPECT_EQ(ends.rows.at(bell).value("last_log", "").find("checksum error") != std::string::npos, true)
      << ends.rows.at(bell).dump();
  EXPECT_EQ(ends.result.value("exit_status", -1), 1);
  EXPECT_EQ(ends.summary["upgrades"].size(), 5u);
  const std::string text = ends.result.value("text", "");
  for (const std::string& port : {bell, unplugged, killed}) {
    EXPECT_NE(text.find(port.substr(5)), std::string::npos) << text;
  }
  EXPECT_EQ(text.find(complete.substr(5) + ","), std::string::npos) << text;
}

// Ctrl-C while two main streams run: every row is cancelled by its own
// Cancel rules, each process ends by itself (exit status 2), and no tester
// is told to flash again after it. Into a pipe the station writes plain
// lines, each with its port, and the summary.
TEST_F(StationTest, InterruptCancelsEveryRowAndNothingIsFlashedAfterIt) {
  std::vector<std::string> transcripts, ports;
  for (int tester = 0; tester < 2; ++tester) {
    transcripts.push_back(m_dir.File("transcript" + std::to_string(tester)));
    std::vector<std::string> arguments{"--line-rate", "--serial", "ZQ001235" + std::to_string(tester), "--transcript",
                                       transcripts.back()};
    arguments.insert(arguments.end(), kCurrentBootLoader.begin(), kCurrentBootLoader.end());
    ports.push_back(StartTester(arguments));
  }
  auto station = Station({"--yes", "--port", ports[0], "--port", ports[1]});
  const std::string copying = platform::LoadString(res::IDS_COPYING_FIRMWARE);
  const auto bothStreaming = [&](const std::string& out) {
    return out.find(ports[0].substr(5) + ": " + copying) != std::string::npos &&
           out.find(ports[1].substr(5) + ": " + copying) != std::string::npos;
  };
  ASSERT_TRUE(station->WaitForOutput(bothStreaming, 30s)) << station->Out() << station->Err();
  station->Signal(SIGINT);
  ASSERT_EQ(station->Wait(kStationDeadline), 2) << station->Out() << station->Err();

  const std::string& out = station->Out();
  const std::string cancelled = platform::LoadString(res::IDS_STATION_CANCELLED);
  for (const std::string& port : ports) {
    EXPECT_NE(out.find(port.substr(5) + ": " + cancelled + "\n"), std::string::npos) << out;
  }
  EXPECT_NE(out.find(platform::LoadString(res::IDS_STATION_SUMMARY) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(platform::Format(platform::LoadString(res::IDS_STATION_COUNTS), {0, 2})), std::string::npos)
      << out;

  // The testers' transcripts are written when they end: one "flash" each,
  // the main image's, before the interrupt.
  for (std::size_t tester = 0; tester < 2; ++tester) {
    m_testers[tester]->Signal(SIGTERM);
    ASSERT_TRUE(m_testers[tester]->Wait(10s).has_value());
    // Each line is a read's time and its bytes: the bytes joined are what came.
    std::istringstream lines(zqtest::ReadFile(transcripts[tester]));
    std::string transcript;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t space = line.find(' ');
      if (space != std::string::npos) transcript += line.substr(space + 1);
    }
    std::size_t flashes = 0;
    for (std::size_t at = transcript.find("flash"); at != std::string::npos; at = transcript.find("flash", at + 1)) {
      ++flashes;
    }
    EXPECT_EQ(flashes, 1u) << transcripts[tester];
  }
}

// --simulate with a list of profiles: a simulated tester each, on a
// pseudo-terminal of its own and with a serial number of its own; each
// row's upgrade goes into the station's --history-db like any other run
// (the up-to-date tester starts no stage, so it leaves no record), and no
// settings file is written.
TEST_F(StationTest, SimulatedTestersAndTheHistory) {
  const std::string history = m_dir.File("history.db");
  auto station = Station({"--json", "--yes", "--simulate=uptodate,bell", "--history-db", history});
  ASSERT_EQ(station->Wait(kStationDeadline), 1) << station->Out() << station->Err();
  const Ends ends = EndsOf(station->Out());
  ASSERT_EQ(ends.rows.size(), 2u) << station->Out();
  std::map<std::string, std::string> verdicts;  // by serial number
  for (const auto& [port, row] : ends.rows) {
    EXPECT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
    verdicts[row.value("serial_number", "")] = row.value("verdict", "");
  }
  ASSERT_EQ(verdicts.size(), 2u) << station->Out();
  EXPECT_EQ(verdicts.begin()->second, "up_to_date");
  EXPECT_EQ(std::next(verdicts.begin())->second, "failed");
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("ZQ.ini")));

  zqtest::Process listing({m_dir.File("zq-upgrade"), {"--history", "--json", "--history-db", history}, {}});
  ASSERT_EQ(listing.Wait(10s), 0) << listing.Err();
  const std::vector<Json> records = JsonLinesAmongOthers(listing.Out());
  ASSERT_EQ(records.size(), 1u) << listing.Out();
  EXPECT_EQ(records[0].value("tester_serial", ""), std::next(verdicts.begin())->first);
  EXPECT_EQ(records[0].value("outcome", ""), "failed");
}

// The watch: a tester plugged in after the start (a named port that comes
// into being: a link to a simulated tester's pseudo-terminal) is upgraded; its
// adapter unplugged, the port is ready for the next tester, which is up to
// date and shown so; the first tester plugged in again is not upgraded twice.
// Ctrl-C ends the watch with the summary of all three.
TEST_F(StationTest, WatchUpgradesTestersAsTheyArePluggedIn) {
  const std::string older = StartTester({"--serial", "ZQ0012345", "--boot-version", "1.0.14"});
  const std::string current = StartTester({"--profile", "uptodate", "--serial", "ZQ0012399"});
  const std::string port = m_dir.File("adapter");
  auto station = Station({"--json", "--watch", "--yes", "--port", port});

  // The count of the port's events of a kind (and a state) so far.
  const auto count = [&port](const std::string& out, const std::string& event, const std::string& state) {
    std::size_t found = 0;
    for (const Json& line : JsonLinesAmongOthers(out)) {
      if (line.value("event", "") == event && line.value("port", "") == port &&
          (state.empty() || line.value("state", "") == state))
        ++found;
    }
    return found;
  };
  const auto plugIn = [&](const std::string& tester, std::size_t upgrades) {
    std::filesystem::create_symlink(tester, port);
    return station->WaitForOutput([&](const std::string& out) { return count(out, "row_ended", "") == upgrades; }, 20s);
  };
  const auto unplug = [&](std::size_t absent) {
    std::filesystem::remove(port);
    return station->WaitForOutput([&](const std::string& out) { return count(out, "row_state", "absent") == absent; },
                                  10s);
  };

  ASSERT_TRUE(
      station->WaitForOutput([&](const std::string& out) { return count(out, "row_state", "absent") == 1; }, 10s))
      << station->Out();
  ASSERT_TRUE(plugIn(older, 1)) << station->Out();
  ASSERT_TRUE(unplug(2)) << station->Out();
  ASSERT_TRUE(plugIn(current, 2)) << station->Out();
  ASSERT_TRUE(unplug(3)) << station->Out();
  ASSERT_TRUE(plugIn(older, 3)) << station->Out();
  station->Signal(SIGINT);
  ASSERT_EQ(station->Wait(kStationDeadline), 3) << station->Out() << station->Err();

  std::vector<std::string> verdicts;
  for (const Json& line : JsonLinesAmongOthers(station->Out())) {
    if (line.value("event", "") == "row_ended") verdicts.push_back(line.value("verdict", ""));
  }
  EXPECT_EQ(verdicts, (std::vector<std::string>{"complete", "up_to_date", "already_upgraded"}));
}

// Bad usage in the terminal: no ports, or the station's options without
// --station. (With a display, --station alone opens the window on the ports
// that discovery lists.)
TEST_F(StationTest, UsageErrors) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--station"}, std::vector<std::string>{"--console", "--all"},
        std::vector<std::string>{"--port", "/dev/null", "--port", "/x"}}) {
    zqtest::Process process(
        {m_dir.File("zq-upgrade"),
         arguments,
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}}});
    EXPECT_EQ(process.Wait(10s), 64) << arguments.back() << process.Out() << process.Err();
  }
}

}  // namespace
