// The upgrade history end to end: zq-upgrade run as a process records its
// upgrades into a database of the test's own (--history-db), lists them
// (--history --json), and is never stopped by the database: locked,
// read-only, on a full disk or a file-size limit, or not a database at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "history/outcome.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "tests/e2e/console_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using zqtest::BuildBin;
using zqtest::Fixed;

// An in-process upgrade of one stage takes about 7 s, of two about 13 s.
constexpr auto kHistoryRunDeadline = 60s;

std::vector<json> HistoryJsonLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(json::parse(line));
  return lines;
}

std::vector<json> Events(const std::vector<json>& lines, const std::string& name) {
  std::vector<json> found;
  for (const json& line : lines) {
    if (line.value("event", "") == name) found.push_back(line);
  }
  return found;
}

class HistoryTest : public testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> Environment() const {
    return {{"XDG_DATA_HOME", m_dir.path().string()},
            {"XDG_CONFIG_HOME", m_dir.File("config")},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt}};
  }

  struct Run {
    std::optional<int> status;
    std::string out;
    std::string err;
  };

  // The program, or `wrapper` (a shell script that ends in exec "$@") around it.
  Run Program(std::vector<std::string> arguments, const std::string& wrapper = {}) const {
    zqtest::Process::Setup setup{BuildBin() + "/zq-upgrade", std::move(arguments), Environment()};
    if (!wrapper.empty()) {
      setup.arguments.insert(setup.arguments.begin(), setup.program);
      setup.arguments.insert(setup.arguments.begin(), {"-c", wrapper, "sh"});
      setup.program = "/bin/sh";
    }
    zqtest::Process process(setup);
    Run run;
    run.status = process.Wait(kHistoryRunDeadline);
    run.out = process.Out();
    run.err = process.Err();
    return run;
  }

  // A one-stage upgrade of the simulated tester inside the program.
  Run Upgrade(const std::string& database, const std::string& wrapper = {}) const {
    return Program(
        {"--json", "--simulate=uptodate", "--install-anyway", "--sim-in-process", "--yes", "--history-db", database},
        wrapper);
  }

  std::vector<json> History(const std::string& database) const {
    const Run run = Program({"--history", "--json", "--history-db", database});
    EXPECT_EQ(run.status, 0) << run.err;
    return HistoryJsonLines(run.out);
  }

  zqtest::TempDir m_dir;
};

// Every field a record holds, from a whole upgrade in two stages.
TEST_F(HistoryTest, WholeUpgradeRecordsEveryField) {
  const std::string database = m_dir.File("history.db");
  const Run run = Program({"--json", "--simulate", "--sim-in-process", "--yes", "--history-db", database});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Run info = Program({"--package-info"});

  const std::vector<json> records = History(database);
  ASSERT_EQ(records.size(), 1u);
  const json& record = records.front();
  for (const char* field :
       {"run_id",           "started_at",        "ended_at",     "computer",          "user_name",
        "program_version",  "package_version",   "port_path",    "port_description",  "tester_serial",
        "before_firmware",  "before_build_date", "before_ui",    "before_boot_build", "after_firmware",
        "after_build_date", "after_ui",          "after_serial", "process_start",     "log"}) {
    EXPECT_NE(record.value(field, ""), "") << field << " in " << record.dump();
  }
  EXPECT_EQ(record["outcome"], "complete");
  EXPECT_EQ(record["exit_status"], 0);
  EXPECT_EQ(record["package_version"], "2.21.369");
  EXPECT_EQ(record["before_firmware"], "2.20.300");
  EXPECT_EQ(record["after_firmware"], "2.21.369");
  EXPECT_EQ(record["before_boot_build"], "12");
  EXPECT_EQ(record["tester_serial"], "ZQ0012345");
  EXPECT_LT(record["started_at"].get<std::string>(), record["ended_at"].get<std::string>());
  EXPECT_GE(record["log_bytes"].get<std::int64_t>(),
            static_cast<std::int64_t>(record["log"].get<std::string>().size()));
  EXPECT_GT(record["process_id"].get<std::int64_t>(), 0);

  const json& stages = record["stages"];
  ASSERT_EQ(stages.size(), 2u) << record.dump();
  const std::pair<const char*, int> expected[] = {{"boot_loader", 131}, {"main", 130}};
  for (std::size_t i = 0; i < 2; ++i) {
    const json& stage = stages[i];
    EXPECT_EQ(stage["kind"], expected[i].first);
    EXPECT_EQ(stage["resource"], expected[i].second);
    EXPECT_EQ(stage["result"], "complete");
    EXPECT_EQ(stage["bytes_sent"], stage["image_bytes"]);
    EXPECT_GT(stage["duration_ms"].get<std::int64_t>(), 0);
    // The digest --package-info gives for the same image.
    const std::string line = platform::Format(
        platform::LoadString(res::IDS_INFO_RESOURCE),
        {expected[i].second, stage["image_bytes"].get<unsigned>(), stage["image_sha256"].get<std::string>()});
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
}

// A process killed in the middle of the stream leaves its record in
// progress; the next start finds its process gone.
TEST_F(HistoryTest, RecordOfAKilledProcessIsInterrupted) {
  const std::string database = m_dir.File("history.db");
  zqtest::Process upgrade({BuildBin() + "/zq-upgrade",
                           {"--json", "--simulate=uptodate", "--install-anyway", "--sim-in-process", "--sim-line-rate",
                            "--yes", "--history-db", database},
                           Environment()});
  // At line rate the stream takes minutes; the record is made as it starts.
  ASSERT_TRUE(
      upgrade.WaitForOutput([](const std::string& out) { return out.find("\"progress\"") != std::string::npos; }, 30s))
      << upgrade.Out();
  bool recorded = false;
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       !recorded && std::chrono::steady_clock::now() < deadline;) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      recorded = sqlite3_exec(
                     db, "SELECT 1 FROM stage WHERE result = 'running'", [](void*, int, char**, char**) { return 1; },
                     nullptr, nullptr) == SQLITE_ABORT;
    }
    sqlite3_close(db);
    if (!recorded) upgrade.WaitForOutput([](const std::string&) { return false; }, 50ms);
  }
  ASSERT_TRUE(recorded);
  upgrade.Signal(SIGKILL);
  upgrade.Wait(10s);

  const std::vector<json> records = History(database);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["outcome"], history::kInterrupted);
  EXPECT_EQ(records[0]["ended_at"], "");
  ASSERT_EQ(records[0]["stages"].size(), 1u);
  EXPECT_EQ(records[0]["stages"][0]["result"], "interrupted");
  // And so it stays: the listing has marked it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const bool marked = sqlite3_exec(
                          db, "SELECT 1 FROM upgrade WHERE outcome = 'interrupted'",
                          [](void*, int, char**, char**) { return 1; }, nullptr, nullptr) == SQLITE_ABORT;
  sqlite3_close(db);
  EXPECT_TRUE(marked);
}

// Eight processes write 50 records each into one database at once, as the
// recorder does (a record made, then written again with its outcome): none
// is lost, and no write gives up on "database is locked".
TEST_F(HistoryTest, EightWritersAtOnceLoseNothing) {
  const std::string database = m_dir.File("history.db");
  constexpr int kWriters = 8;
  constexpr int kRecords = 50;
  std::vector<std::unique_ptr<zqtest::Process>> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.push_back(std::make_unique<zqtest::Process>(zqtest::Process::Setup{
        BuildBin() + "/zq-history-writer", {database, std::to_string(kRecords), std::to_string(writer)}, {}}));
  }
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(60s), 0) << writer->Out() << writer->Err();

  const std::vector<json> records = History(database);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kWriters * kRecords));
  std::set<std::string> runs;
  for (const json& record : records) {
    runs.insert(record["run_id"].get<std::string>());
    EXPECT_EQ(record["outcome"], "complete") << record.dump();
    EXPECT_EQ(record["stages"].size(), 1u);
  }
  EXPECT_EQ(runs.size(), records.size());
}

// The listing's filters from the command line, and --history-clear: asked
// when nobody can answer, it refuses; --yes answers.
TEST_F(HistoryTest, ListingFiltersAndClearing) {
  const std::string database = m_dir.File("history.db");
  zqtest::Process writer({BuildBin() + "/zq-history-writer", {database, "3", "bench"}, {}});
  ASSERT_EQ(writer.Wait(30s), 0) << writer.Err();
  const struct {
    std::vector<std::string> filter;
    std::size_t count;
  } cases[] = {
      {{}, 3},
      {{"--serial", "ZQ1"}, 1},
      {{"--outcome", "complete"}, 3},
      {{"--outcome", "failed"}, 0},
      {{"--since", "2000-01-01"}, 3},
      {{"--since", "2999-01-01T00:00Z"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--history", "--json", "--history-db", database};
    arguments.insert(arguments.end(), c.filter.begin(), c.filter.end());
    const Run run = Program(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(HistoryJsonLines(run.out).size(), c.count) << testing::PrintToString(c.filter);
  }
  const Run refused = Program({"--history-clear", "--history-db", database});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(Fixed(res::IDS_HISTORY_CLEAR_NEEDS_YES)), std::string::npos) << refused.err;
  EXPECT_EQ(History(database).size(), 3u);
  const Run cleared = Program({"--history-clear", "--yes", "--history-db", database});
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_TRUE(History(database).empty());
}

// Whatever the database does, the upgrade ends as it would without it,
// and one line says why its record could not be kept.
struct WayCase {
  const char* name;
  // Prepares the database's folder; returns the wrapper script (empty: none)
  // or nullopt when this machine cannot give the case (no mount namespace).
  std::function<std::optional<std::string>(const std::string& folder)> prepare;
  int notice;  // the string-table text of the one warning
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class NeverInTheWayTest : public HistoryTest, public testing::WithParamInterface<WayCase> {};

// A private mount namespace with a tmpfs over `folder`, set up by `commands`.
std::optional<std::string> InMountNamespace(const std::string& folder, const std::string& commands) {
  if (std::system("unshare -m true 2>/dev/null") != 0) return std::nullopt;
  return "exec unshare -m sh -c 'mount -t tmpfs -o size=256k tmpfs \"$0\" && " + commands + " && exec \"$@\"' '" +
         folder + "' \"$@\"";
}

TEST_P(NeverInTheWayTest, UpgradeEndsAsWithoutTheHistoryAndSaysSoOnce) {
  const WayCase& c = GetParam();
  const std::string folder = m_dir.File("history");
  std::filesystem::create_directories(folder);
  const std::string database = folder + "/history.db";
  const std::optional<std::string> wrapper = c.prepare(folder);
  if (!wrapper) GTEST_SKIP() << "no mount namespace on this machine (unshare -m)";

  // The locked case: another program holds the database's write lock for
  // the whole upgrade.
  sqlite3* holder = nullptr;
  if (std::string(c.name) == "Locked") {
    ASSERT_EQ(sqlite3_open(database.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA journal_mode=WAL; CREATE TABLE other(x); BEGIN IMMEDIATE; INSERT INTO "
                           "other VALUES(1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  const Run run = Upgrade(database, *wrapper);
  sqlite3_close(holder);

  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<json> lines = HistoryJsonLines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().value("event", ""), "result");
  EXPECT_EQ(lines.back().value("outcome", ""), "complete");
  const std::vector<json> warnings = Events(lines, "warning");
  ASSERT_EQ(warnings.size(), 1u) << run.out;
  EXPECT_EQ(warnings[0]["text"].get<std::string>().rfind(Fixed(c.notice), 0), 0u) << warnings[0].dump();
}

INSTANTIATE_TEST_SUITE_P(
    Databases, NeverInTheWayTest,
    testing::Values(
        WayCase{"Locked", [](const std::string&) { return std::optional<std::string>(""); }, res::IDS_HISTORY_NOT_KEPT},
        WayCase{"ReadOnlyFolder",
                [](const std::string& folder) { return InMountNamespace(folder, "mount -o remount,ro \"$0\""); },
                res::IDS_HISTORY_NOT_KEPT},
        WayCase{"FullDisk",
                [](const std::string& folder) {
                  return InMountNamespace(folder, "(dd if=/dev/zero of=\"$0/fill\" bs=4k 2>/dev/null; true)");
                },
                res::IDS_HISTORY_NOT_KEPT},
        WayCase{"FileSizeLimit",
                [](const std::string&) { return std::optional<std::string>("ulimit -f 8 && exec \"$@\""); },
                res::IDS_HISTORY_NOT_KEPT},
        WayCase{"RandomBytes",
                [](const std::string& folder) {
                  std::mt19937 random(24);
                  std::string bytes(8192, '\0');
                  for (char& byte : bytes) byte = static_cast<char>(random());
                  zqtest::WriteFile(folder + "/history.db", bytes);
                  return std::optional<std::string>("");
                },
                res::IDS_HISTORY_DAMAGED}),
    [](const testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

// A damaged file is kept aside, and the upgrade is recorded in a new one.
TEST_F(HistoryTest, DamagedFileIsMovedAsideAndANewOneKeepsTheUpgrade) {
  const std::string database = m_dir.File("history.db");
  zqtest::WriteFile(database, std::string(4096, '\x5a'));
  const Run run = Upgrade(database);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("history.db.damaged-", 0) == 0) aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(zqtest::ReadFile(m_dir.File(aside[0])), std::string(4096, '\x5a'));
  const std::vector<json> records = History(database);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["outcome"], "complete");
}

// The recovery drill: a tester whose main image was cut off mid-stream
// (its cable came off) comes back without an image; a second run of the
// wizard on the same port says that the last upgrade did not finish,
// installs the image and ends complete. The history holds both.
TEST_F(HistoryTest, RecoveryDrillFinishesAnUpgradeThatWasCutOff) {
  const std::string database = m_dir.File("history.db");
  // The port as a stable name, as /dev/serial/by-id/ gives a USB adapter,
  // whichever terminal the tester is on.
  const std::string port = m_dir.File("ttyTester");
  const auto plugIn = [&](std::vector<std::string> options) {
    auto tester = std::make_unique<zqtest::Process>(
        zqtest::Process::Setup{BuildBin() + "/zq-tester-sim", std::move(options), {}});
    EXPECT_TRUE(tester->WaitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }, 10s));
    std::filesystem::remove(port);
    std::filesystem::create_symlink(tester->Out().substr(0, tester->Out().find('\n')), port);
    return tester;
  };

  // The boot loader is the packaged one: the main image is the only stage.
  auto tester = plugIn({"--boot-version", "1.0.14", "--disconnect-after", "300000"});
  const Run cut = Program({"--json", "--port", port, "--yes", "--history-db", database});
  ASSERT_EQ(cut.status, 1) << cut.out << cut.err;
  EXPECT_EQ(HistoryJsonLines(cut.out).back().value("outcome", ""), "failed");
  tester.reset();

  tester = plugIn({"--boot-version", "1.0.14", "--no-image"});
  const Run again = Program({"--json", "--port", port, "--yes", "--history-db", database});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  const std::vector<json> lines = HistoryJsonLines(again.out);
  EXPECT_EQ(lines.back().value("outcome", ""), "complete");
  const std::vector<json> reports = Events(lines, "report");
  ASSERT_FALSE(reports.empty()) << again.out;
  EXPECT_NE(reports[0]["text"].get<std::string>().find(Fixed(res::IDS_HISTORY_DID_NOT_FINISH)), std::string::npos)
      << reports[0].dump();

  const std::vector<json> records = History(database);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["outcome"], "complete");
  EXPECT_EQ(records[1]["outcome"], "failed");
  for (const json& record : records) {
    EXPECT_EQ(record["port_path"], port);
    EXPECT_EQ(record["tester_serial"], "ZQ0012345");  // the second from its report after the upgrade
  }
  ASSERT_EQ(records[1]["stages"].size(), 1u);
  EXPECT_EQ(records[1]["stages"][0]["result"], "failed");
  EXPECT_LT(records[1]["stages"][0]["bytes_sent"].get<std::int64_t>(),
            records[1]["stages"][0]["image_bytes"].get<std::int64_t>());
  EXPECT_EQ(records[0]["before_firmware"], "");
  EXPECT_EQ(records[0]["after_firmware"], "2.21.369");
}

}  // namespace
