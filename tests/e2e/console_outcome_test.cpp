// What the console says at the end of a run is what happened to the tester:
// the faults that leave it without the new firmware end in exit 1, a Cancel
// is never overridden, and a Cancel at any moment of a stage's start ends
// the program (no deadlock between the Cancel wait and the worker).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "platform/resource.h"
#include "res/resource_ids.h"
#include "tests/e2e/console_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::LoadString;

// A run whose line goes dead waits out its whole install wait (31 polls of
// 2 s) before it may say that it failed.
constexpr auto kOutcomeRunDeadline = 150s;

using zqtest::BuildBin;
using zqtest::Fixed;

class ConsoleOutcomeTest : public testing::Test {
 protected:
  // Starts a copy of the program of its own (its settings file lands beside
  // it), so that runs side by side do not share one.
  std::unique_ptr<zqtest::Process> Start(std::vector<std::string> arguments) {
    const std::filesystem::path folder = m_dir.path() / std::to_string(m_runs++);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(BuildBin() + "/zq-upgrade", folder / "zq-upgrade");
    return std::make_unique<zqtest::Process>(zqtest::Process::Setup{
        (folder / "zq-upgrade").string(),
        std::move(arguments),
        {{"XDG_DATA_HOME", folder.string()}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
  }

  int m_runs = 0;

  zqtest::TempDir m_dir;
};

// A bell in the boot loader image, a power blip in the middle of the main
// stream, and a line that goes dead with the port still up: each leaves the
// tester without the packaged firmware, and each run says so. The three run
// side by side.
TEST_F(ConsoleOutcomeTest, FaultsThatLeaveTheTesterWithoutTheFirmwareEndInExit1) {
  const struct {
    const char* profile;
    std::vector<std::string> reasons;  // how the reason line begins (one of them)
  } cases[] = {
      {"bootbell", {"The boot loader stage failed: the Tester reported \"Record 5: checksum error\""}},
      // The stream hears the restart, or, when a fast line has sent the
      // image before the tester restarts, the check afterwards finds no image.
      {"blip",
       {"The main firmware stage failed: the Tester restarted after ",
        "The Tester reports that it holds no firmware image after the upgrade."}},
      {"deadline",
       {"The main firmware stage failed: the Tester did not answer for 62 s after the image had been sent."}},
  };
  std::vector<std::unique_ptr<zqtest::Process>> runs;
  for (const auto& c : cases) runs.push_back(Start({"--console", std::string("--simulate=") + c.profile, "--yes"}));
  // The same line in --json, as the result's reason.
  const auto json = Start({"--json", "--simulate=bell", "--yes"});
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].profile);
    EXPECT_EQ(runs[i]->Wait(kOutcomeRunDeadline), 1) << runs[i]->Out() << runs[i]->Err();
    const std::string& out = runs[i]->Out();
    EXPECT_NE(out.find(LoadString(res::IDS_UPGRADE_ERROR)), std::string::npos) << out;
    EXPECT_EQ(out.find(LoadString(res::IDS_UPDATE_COMPLETE)), std::string::npos) << out;
    // Once, on a line of its own before the exit status: not as the tester's text.
    std::size_t reason = std::string::npos;
    std::string begins;
    for (const std::string& candidate : cases[i].reasons) {
      reason = out.find("\n" + candidate);
      begins = candidate;
      if (reason != std::string::npos) break;
    }
    ASSERT_NE(reason, std::string::npos) << out;
    EXPECT_EQ(out.find(begins, reason + 1 + begins.size()), std::string::npos) << out;
    EXPECT_LT(reason, out.find("Exit status 1"));
  }
  ASSERT_EQ(json->Wait(kOutcomeRunDeadline), 1) << json->Out() << json->Err();
  const std::string& out = json->Out();
  const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
  EXPECT_NE(last.find("\"event\":\"result\""), std::string::npos) << last;
  EXPECT_NE(last.find("\"reason\":\"The main firmware stage failed: the Tester reported \\\"Record 1000: "
                      "checksum error\\\" after "),
            std::string::npos)
      << last;
}

// Ctrl-C while the tester copies the Hipot file: the copy cannot be stopped,
// but the main firmware is not flashed after it.
TEST_F(ConsoleOutcomeTest, InterruptDuringTheHipotCopyStartsNoMainStage) {
  const auto run = Start({"--console", "--simulate=hipot", "--yes"});
  ASSERT_TRUE(run->WaitForOutput(
      [](const std::string& out) { return out.find(LoadString(res::IDS_HIPOT_COPYING)) != std::string::npos; }, 60s))
      << run->Out();
  std::this_thread::sleep_for(1s);  // the moment at which the signal strikes, not a wait for a condition
  run->Signal(SIGINT);
  ASSERT_EQ(run->Wait(kOutcomeRunDeadline), 2) << run->Out() << run->Err();
  EXPECT_NE(run->Out().find(LoadString(res::IDS_CANCELLED)), std::string::npos) << run->Out();
  EXPECT_EQ(run->Out().find(Fixed(res::IDS_COPYING_FIRMWARE)), std::string::npos) << run->Out();
}

// Cancel at a random moment in the first second and a half of a stage, or of
// the way into the boot loader before it, by each of the signals that press
// it: every run ends, with "cancelled" or "aborted", and no stage starts
// (no "flash") once the program has taken the Cancel.
TEST_F(ConsoleOutcomeTest, CancelAtAnyMomentOfAStageStartEndsTheProgram) {
  struct Stage {
    const char* profile;
    int status;  // the text that shows when the stage starts
  };
  // The way into the boot loader (from the upgrade page's first text on), the
  // boot loader stage, the main stage alone (a tester that runs the packaged
  // version, installed anyway), and the Hipot stage.
  const Stage stages[] = {{"demo", res::IDS_BEING_UPGRADED},
                          {"demo", res::IDS_BOOT_UPGRADE},
                          {"uptodate", res::IDS_COPYING_FIRMWARE},
                          {"hipot", res::IDS_HIPOT_UPGRADING}};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  std::uint64_t seed = std::random_device{}();
  if (const char* given = std::getenv("ZQ_STRESS_SEED")) seed = std::strtoull(given, nullptr, 10);
  std::cout << "ZQ_STRESS_SEED=" << seed << '\n';
  std::mt19937_64 random(seed);
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    // The four run side by side; each gets its signal at its own moment.
    std::vector<std::unique_ptr<zqtest::Process>> runs;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<int> chosen;
    for (const Stage& stage : stages) {
      runs.push_back(Start({"--console", std::string("--simulate=") + stage.profile, "--install-anyway", "--yes"}));
      delays.push_back(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(random)));
      chosen.push_back(signals[std::uniform_int_distribution<int>(0, 2)(random)]);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round << ", " << stages[i].profile
                                      << ", signal " << chosen[i] << " " << delays[i].count() << " ms in");
      const std::string started = Fixed(stages[i].status);
      ASSERT_TRUE(runs[i]->WaitForOutput(
          [&started](const std::string& out) { return out.find(started) != std::string::npos; }, 60s))
          << runs[i]->Out();
      std::this_thread::sleep_for(delays[i]);  // the random moment, not a wait for a condition
      runs[i]->Signal(chosen[i]);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round << ", " << stages[i].profile
                                      << ", signal " << chosen[i] << " " << delays[i].count() << " ms in");
      const std::optional<int> status = runs[i]->Wait(kOutcomeRunDeadline);
      ASSERT_TRUE(status.has_value()) << "the program did not end:\n" << runs[i]->Out() << runs[i]->Err();
      EXPECT_EQ(*status, 2) << runs[i]->Out() << runs[i]->Err();
      const std::size_t cancelled = runs[i]->Out().find(LoadString(res::IDS_CONSOLE_CANCELLING));
      ASSERT_NE(cancelled, std::string::npos) << runs[i]->Out();
      // The boot loader stage cannot be cancelled: a Cancel during it is
      // taken when it has ended, and the main stage does not start.
      for (const int stageStart : {res::IDS_BOOT_UPGRADE, res::IDS_COPYING_FIRMWARE}) {
        EXPECT_EQ(runs[i]->Out().find(Fixed(stageStart), cancelled), std::string::npos) << runs[i]->Out();
      }
    }
  }
}

}  // namespace
