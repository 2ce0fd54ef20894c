// Benchmarks of the upgrade page and the stream worker.
//
// 1. Log appends: a worker appends tester lines to the upgrade log, as the
//    stream worker does with every echo, while the user-interface thread
//    runs; the time per append must not grow with the log.
// 2. One whole upgrade (boot loader, then main firmware) against
//    zq-tester-sim with its 38400-baud line emulation, on a pseudo-terminal,
//    side by side from the one run: the main stream's time at the tester
//    against the line time of its bytes (it must stay at the line's limit),
//    the whole upgrade against the line time of everything sent plus the
//    waits the program made (the protocol's pauses and polls), the CPU per
//    MB sent and the peak RSS, how long writes waited, the gaps between the
//    progress updates the console shows during the main stream, and the
//    error of the time left it shows at 10, 50 and 90 % of the stream
//    against the stage's real end.
//
// Run: build/bin/zq-upgrade-bench [records]   (needs zq-tester-sim beside it;
// without records the package's own images, about seven minutes)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/zq_upgrade_app.h"
#include "console/presenter.h"
#include "package/package_header.h"
#include "engine/transfer_job.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/resource.h"
#include "platform/serial_port.h"
#include "platform/ui.h"
#include "platform/wizard.h"
#include "res/module.h"
#include "res/resource_ids.h"
#include "sim/uart_pace.h"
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

// ---- One whole upgrade at line rate ------------------------------------------

// The real clock, adding up every wait the program makes through it (the
// protocol's fixed pauses and the install wait's polls).
class WaitCountingClock final : public platform::Clock {
 public:
  platform::TimePoint Now() const override { return m_real.Now(); }
  void Sleep(platform::Duration duration) override {
    m_slept += duration.count();
    m_real.Sleep(duration);
  }
  bool IsVirtual() const override { return false; }
  double SleptSeconds() const { return std::chrono::duration<double>(platform::Duration(m_slept.load())).count(); }

 private:
  platform::RealClock m_real;
  std::atomic<platform::Duration::rep> m_slept{0};
};

// Every write through the termios port, with when it began and ended.
struct WriteRecord {
  Clock::time_point start;
  Clock::time_point end;
  std::size_t bytes;
  std::string text;  // the first bytes, to find the flash command
};

class RecordingPort final : public platform::SerialPort {
 public:
  RecordingPort(std::unique_ptr<platform::SerialPort> port, std::vector<WriteRecord>& writes, std::mutex& mutex)
      : m_port(std::move(port)), m_writes(writes), m_mutex(mutex) {}
  void SetTimeouts(const platform::SerialTimeouts& timeouts) override { m_port->SetTimeouts(timeouts); }
  platform::WriteResult Write(std::span<const std::uint8_t> bytes) override {
    const auto start = Clock::now();
    const platform::WriteResult result = m_port->Write(bytes);
    const auto end = Clock::now();
    std::lock_guard lock(m_mutex);
    m_writes.push_back(
        {start, end, bytes.size(), std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 8))});
    return result;
  }
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override { return m_port->Read(buffer); }
  std::optional<std::size_t> QueuedOutput() const override { return m_port->QueuedOutput(); }
  void DiscardOutput() override { m_port->DiscardOutput(); }

 private:
  std::unique_ptr<platform::SerialPort> m_port;
  std::vector<WriteRecord>& m_writes;
  std::mutex& m_mutex;
};

struct Shown {
  console::ProgressState state;
  Clock::time_point at;
};

// Says Yes to the boot loader update and keeps what the console would show
// of the progress bar.
class Watcher : public platform::UiObserver {
 public:
  int OnMessageBox(const std::string&, const std::string&, platform::UINT type) override {
    return (type & platform::MB_TYPEMASK) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
  }
  void OnProgressRange(platform::CWnd&, int lower, int upper) override {
    m_report.NewStage(lower, upper, platform::Now());
  }
  void OnProgress(platform::CWnd&, int position, int lower, int upper) override {
    m_report.Moved(position, lower, upper, platform::Now());
  }
  std::vector<Shown> shown;

 private:
  console::ProgressReport m_report{[this](const console::ProgressState& state) {
    shown.push_back({state, Clock::now()});
  }};
};

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// The transcript zq-tester-sim writes: one chunk a line, seconds since its
// first chunk, then the bytes with C escapes.
struct Received {
  std::vector<double> times;      // per chunk
  std::vector<std::size_t> ends;  // offset after each chunk
  std::string bytes;
};

Received ReadTranscript(const std::string& path) {
  Received received;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    received.times.push_back(std::atof(line.substr(0, blank).c_str()));
    for (std::size_t i = blank + 1; i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 >= line.size()) {
        received.bytes += line[i];
        continue;
      }
      const char code = line[++i];
      if (code == 'r') {
        received.bytes += '\r';
      } else if (code == 'n') {
        received.bytes += '\n';
      } else if (code == 'x' && i + 2 < line.size()) {
        received.bytes += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        received.bytes += code;
      }
    }
    received.ends.push_back(received.bytes.size());
  }
  return received;
}

// The time at which the byte at `offset` arrived.
double ArrivalOf(const Received& received, std::size_t offset) {
  const auto chunk = std::upper_bound(received.ends.begin(), received.ends.end(), offset) - received.ends.begin();
  return received.times[std::min<std::size_t>(static_cast<std::size_t>(chunk), received.times.size() - 1)];
}

double ProcessPeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BenchWholeUpgrade(int records) {
  std::unique_ptr<zqtest::ScopedImages> images;
  if (records > 0)
    images = std::make_unique<zqtest::ScopedImages>(std::map<int, std::string>{
        {res::IDR_MAIN_IMAGE, zqtest::MainImage(records)}, {res::IDR_BOOT_IMAGE, zqtest::BootLoaderImage(240)}});
  const auto mainImage = platform::FindResource(res::IDR_MAIN_IMAGE, res::kSrecFile);
  const auto bootImage = platform::FindResource(res::IDR_BOOT_IMAGE, res::kSrecFile);
  if (!mainImage || !bootImage) {
    std::printf("whole upgrade: no images\n");
    return;
  }
  const std::string transcript = "/tmp/zq-upgrade-bench-" + std::to_string(getpid()) + ".transcript";
  pid_t simulator = 0;
  std::string portPath;
  if (!StartSimulator({"--line-rate", "--start", "monitor", "--transcript", transcript}, simulator, portPath)) {
    std::printf("whole upgrade: cannot start zq-tester-sim\n");
    return;
  }
  std::vector<WriteRecord> writes;
  std::mutex writesMutex;
  platform::ScopedSerialPortOpener opener([&](const std::string& path) {
    platform::OpenResult opened = platform::OpenPosixSerialPort(path);
    if (opened.port) opened.port = std::make_unique<RecordingPort>(std::move(opened.port), writes, writesMutex);
    return opened;
  });
  WaitCountingClock clock;
  platform::ScopedClock useClock(clock);
  Watcher watcher;
  bool idle = false;
  double wall = 0;
  double cpu = 0;
  std::string status;
  Clock::time_point started;
  {
    Wizard wizard;
    platform::ScopedUiObserver watching(watcher);
    // The version the tester must report after the upgrade, as the port
    // page reads it.
    ReadPackageHeader();
    if (!wizard.app.m_link.OpenPort(portPath, "zq-tester-sim")) {
      std::printf("whole upgrade: cannot open %s\n", portPath.c_str());
    } else {
      const double cpuBefore = ProcessCpuSeconds();
      started = Clock::now();
      wizard.sheet.SetWizardButtons(platform::PSWIZB_NEXT);
      wizard.sheet.PressButton(platform::PSBTN_NEXT);
      idle = zqtest::WaitForIdle(1800s);
      wall = Seconds(Clock::now() - started);
      cpu = ProcessCpuSeconds() - cpuBefore;
      status = wizard.page.m_ctlStatus.GetWindowText();
      const std::string log = wizard.page.m_ctlLog.GetPlainText();
      if (status != platform::LoadString(res::IDS_UPDATE_COMPLETE)) {
        std::printf("upgrade log, last lines:\n%s\n",
                    log.substr(log.size() - std::min<std::size_t>(log.size(), 600)).c_str());
      }
    }
  }
  kill(simulator, SIGTERM);
  waitpid(simulator, nullptr, 0);
  if (!idle) {
    std::printf("whole upgrade: did not end (%s)\n", status.c_str());
    return;
  }

  // The main stream as the tester received it: from the byte after the last
  // "flash\r" to the image's last byte.
  const Received received = ReadTranscript(transcript);
  std::remove(transcript.c_str());
  const std::string mainSent = zqtest::WithoutLineFeeds(std::string(mainImage->begin(), mainImage->end()));
  const std::size_t flash = received.bytes.rfind("flash\r");
  double streamSeconds = 0;
  if (flash != std::string::npos && received.bytes.size() >= flash + 6 + mainSent.size()) {
    const std::size_t first = flash + 6;
    // A chunk's time is when its last byte came: the stream's first chunk
    // says when its last byte arrived, so the line time of the bytes before
    // it in that chunk is added back.
    const auto firstChunk = std::upper_bound(received.ends.begin(), received.ends.end(), first) - received.ends.begin();
    const std::size_t firstChunkEnd = received.ends[static_cast<std::size_t>(firstChunk)];
    streamSeconds = ArrivalOf(received, first + mainSent.size() - 1) - ArrivalOf(received, first) +
                    static_cast<double>(firstChunkEnd - first) / sim::kLineBytesPerSecond;
  }
  const double streamLine = static_cast<double>(mainSent.size()) / sim::kLineBytesPerSecond;

  std::size_t sentBytes = 0;
  std::vector<double> writeWaits;
  double longestWait = 0;
  for (const WriteRecord& write : writes) {
    sentBytes += write.bytes;
    const double wait = Seconds(write.end - write.start);
    writeWaits.push_back(wait);
    longestWait = std::max(longestWait, wait);
  }
  const double allLine = static_cast<double>(sentBytes) / sim::kLineBytesPerSecond;
  if (std::getenv("ZQ_BENCH_DUMP")) {
    for (const WriteRecord& write : writes) {
      if (Seconds(write.end - write.start) > 0.3)
        std::printf("long write at %.3f: %.3f s, %zu bytes\n", Seconds(write.start - started),
                    Seconds(write.end - write.start), write.bytes);
    }
    for (const Shown& event : watcher.shown) {
      std::printf("shown %.3f stage %d pos %d/%d rate %.0f left %.1f est %d\n", Seconds(event.at - started),
                  event.state.stage, event.state.position, event.state.upper, event.state.bytesPerSecond,
                  event.state.secondsLeft, event.state.estimate);
    }
  }

  // Progress of the main stage: its stream (counting bytes) and its end.
  const int upper = static_cast<int>(mainImage->size());
  std::vector<Shown> stream;
  Clock::time_point stageEnd = started;
  for (const Shown& event : watcher.shown) {
    if (event.state.upper != upper) continue;
    stageEnd = event.at;
    if (!event.state.estimate) stream.push_back(event);
  }
  std::vector<double> gaps;
  for (std::size_t i = 1; i < stream.size(); ++i) gaps.push_back(Seconds(stream[i].at - stream[i - 1].at));
  std::string leftErrors;
  for (const int percent : {10, 50, 90}) {
    const auto at = std::find_if(stream.begin(), stream.end(), [&](const Shown& event) {
      return static_cast<long long>(event.state.position) * 100 >= static_cast<long long>(upper) * percent;
    });
    char text[64];
    if (at == stream.end() || at->state.secondsLeft < 0) {
      std::snprintf(text, sizeof text, "  %d%%: none", percent);
    } else {
      const double truth = Seconds(stageEnd - at->at);
      std::snprintf(text, sizeof text, "  %d%%: %+.1f%% (%.0f s for %.0f s)", percent,
                    100.0 * (at->state.secondsLeft - truth) / truth, at->state.secondsLeft, truth);
    }
    leftErrors += text;
  }
  double rateSum = 0;
  int rateCount = 0;
  for (const Shown& event : stream) {
    if (event.state.bytesPerSecond <= 0 || event.state.position < upper / 10) continue;
    rateSum += event.state.bytesPerSecond;
    ++rateCount;
  }

  std::printf("whole upgrade at 38400 baud (boot loader %zu bytes, main image %zu bytes): %s\n", bootImage->size(),
              mainImage->size(), status.c_str());
  std::printf("  main stream at the tester: %.1f s for %.1f s of line time: stream/line %.4f\n", streamSeconds,
              streamLine, streamSeconds / streamLine);
  std::printf("  whole upgrade: %.1f s; line time of all %zu bytes sent %.1f s + waits made %.1f s = %.1f s: %.3f\n",
              wall, sentBytes, allLine, clock.SleptSeconds(), allLine + clock.SleptSeconds(),
              wall / (allLine + clock.SleptSeconds()));
  std::printf("  CPU: %.2f s = %.3f CPU-s per MB sent (%.2f%% of one core); peak RSS %.1f MB\n", cpu,
              cpu / (sentBytes / 1e6), 100.0 * cpu / wall, ProcessPeakRssMegabytes());
  std::printf("  writes: %zu, wait in a write p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", writeWaits.size(),
              1e3 * Percentile(writeWaits, 0.5), 1e3 * Percentile(writeWaits, 0.99), 1e3 * longestWait);
  std::printf("  progress shown during the main stream: %zu updates, gaps p50 %.3f s, p99 %.3f s, max %.3f s\n",
              stream.size(), Percentile(gaps, 0.5), Percentile(gaps, 0.99),
              gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
  std::printf("  rate shown from 10%% on: mean %.0f B/s (bar bytes, line feeds included)\n",
              rateCount ? rateSum / rateCount : 0.0);
  std::printf("  time left shown, error against the stage's real end:%s\n", leftErrors.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::EnsureToolkit(argc, argv);
  platform::InstallResources(&res::Module());
  // 0: the package's own images.
  const int records = argc > 1 ? std::atoi(argv[1]) : 0;
  BenchLogAppends();
  BenchWholeUpgrade(records);
  return 0;
}
