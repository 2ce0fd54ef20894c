// Benchmarks of the upgrade page and the stream worker.
//
// 1. Log appends: a worker appends tester lines to the upgrade log, as the
//    stream worker does with every echo, while the user-interface thread
//    runs; the time per append must not grow with the log.
// 2. Stream CPU: a whole main firmware stage against zq-tester-sim with its
//    38400-baud line emulation, on a pseudo-terminal; the process should use
//    a small fraction of one core (the stream waits in its writes, the
//    install wait sleeps).
//
// Run: build/bin/zq-upgrade-bench [records]   (needs zq-tester-sim beside it)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/zq_upgrade_app.h"
#include "engine/transfer_job.h"
#include "platform/app.h"
#include "platform/wizard.h"
#include "res/module.h"
#include "res/resource_ids.h"
#include "tests/support/pump.h"
#include "tests/support/test_package.h"
#include "tests/support/upgrade_rig.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Wizard {
  Wizard() {
    zqtest::ResetTransferRecord();
    sheet.AddPage(&first);
    sheet.AddPage(&page);
    sheet.SetWizardMode();
    sheet.Create();
  }
  std::vector<std::string> events;
  zqtest::UiRecorder ui;
  CZQUpgradeApp app;
  platform::CPropertyPage first{res::IDD_ANALYZER};
  zqtest::RecordingUpgradePage page{events};
  platform::CPropertySheet sheet;
};

void BenchLogAppends() {
  constexpr int kBlocks = 10;
  constexpr int kAppendsPerBlock = 2000;
  Wizard wizard;
  wizard.sheet.SetWizardButtons(platform::PSWIZB_NEXT);
  // The page shows an idle upgrade: no link, so no stage starts.
  wizard.sheet.PressButton(platform::PSBTN_NEXT);
  const std::string line = "S3510800" + std::string(150, 'A') + "\r\n";
  std::vector<double> blockSeconds(kBlocks);
  std::atomic<bool> done = false;
  std::thread worker([&] {
    for (int block = 0; block < kBlocks; ++block) {
      const auto start = Clock::now();
      for (int i = 0; i < kAppendsPerBlock; ++i) wizard.page.AppendLog(line.c_str());
      blockSeconds[block] = Seconds(Clock::now() - start);
    }
    done = true;
    platform::WakeUiThread();
  });
  zqtest::PumpUntil([&] { return done.load(); }, 600s);
  worker.join();
  std::printf("log appends (%zu bytes each, from a worker, page shown):\n", line.size());
  for (int block = 0; block < kBlocks; ++block) {
    std::printf("  log at %7.1f KB: %6.1f us an append\n", block * kAppendsPerBlock * line.size() / 1024.0,
                blockSeconds[block] / kAppendsPerBlock * 1e6);
  }
  std::printf("  last block / first block: %.2f\n", blockSeconds.back() / blockSeconds.front());
}

// Starts zq-tester-sim with `arguments`; returns its pid and the port path.
bool StartSimulator(const std::vector<std::string>& arguments, pid_t& pid, std::string& portPath) {
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zq-tester-sim").string();
  int output[2];
  if (pipe(output) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return false;
  }
  char c;
  while (read(output[0], &c, 1) == 1 && c != '\n') portPath += c;
  close(output[0]);
  return !portPath.empty();
}

void BenchStreamCpu(int records) {
  const std::string image = zqtest::MainImage(records);
  zqtest::ScopedImages images({{res::IDR_MAIN_IMAGE, image}});
  pid_t simulator = 0;
  std::string portPath;
  if (!StartSimulator({"--line-rate", "--start", "monitor", "--boot-version", "1.0.14"}, simulator, portPath)) {
    std::printf("stream: cannot start zq-tester-sim\n");
    return;
  }
  {
    Wizard wizard;
    wizard.app.m_nPkgBootBuild = 14;
    if (wizard.app.m_link.OpenPort(portPath, "zq-tester-sim")) {
      const double cpuBefore = ProcessCpuSeconds();
      const auto start = Clock::now();
      wizard.sheet.SetWizardButtons(platform::PSWIZB_NEXT);
      wizard.sheet.PressButton(platform::PSBTN_NEXT);
      const bool idle = zqtest::WaitForIdle(600s);
      const double wall = Seconds(Clock::now() - start);
      const double cpu = ProcessCpuSeconds() - cpuBefore;
      std::printf("stream at 38400 baud (%zu bytes, %d records): %s in %.1f s, CPU %.2f s = %.1f%% of one core\n",
                  image.size(), records, idle ? wizard.page.m_ctlStatus.GetWindowText().c_str() : "no end", wall, cpu,
                  100.0 * cpu / wall);
    } else {
      std::printf("stream: cannot open %s\n", portPath.c_str());
    }
  }
  kill(simulator, SIGTERM);
  waitpid(simulator, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::EnsureToolkit(argc, argv);
  platform::InstallResources(&res::Module());
  const int records = argc > 1 ? std::atoi(argv[1]) : 300;
  BenchLogAppends();
  BenchStreamCpu(records);
  return 0;
}
