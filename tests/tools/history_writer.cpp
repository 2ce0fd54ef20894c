// zq-history-writer DATABASE COUNT NAME: writes COUNT records into the
// upgrade history as the recorder does (made in progress, then written
// again with the stage's end and the outcome), each write waited for.
// Exit status 1 when any write was not kept (its notice on standard error).
// For the test of several writers at once (tests/e2e/history_test.cpp).
#include <chrono>
#include <cstdio>
#include <string>

#include "history/outcome.h"
#include "history/system.h"
#include "history/time_text.h"
#include "history/writer.h"
#include "platform/resource.h"
#include "res/module.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zq-history-writer DATABASE COUNT NAME\n");
    return 64;
  }
  platform::InstallResources(&res::Module());
  const std::string name = argv[3];
  const int count = std::stoi(argv[2]);
  constexpr auto kWait = std::chrono::seconds(30);
  history::Writer writer(argv[1], nullptr);
  const history::ProcessIdentity process = history::ThisProcess();
  for (int number = 0; number < count; ++number) {
    history::Record record;
    record.runId = name + "-" + std::to_string(number);
    record.startedAt = history::UtcText(history::WallClock::now());
    record.computer = "bench " + name;
    record.testerSerial = "ZQ" + std::to_string(number);
    record.processId = process.pid;
    record.processStart = process.start;
    record.outcome = history::kInProgress;
    history::StageRun stage;
    stage.kind = history::kStageMain;
    stage.resource = 130;
    stage.startedAt = record.startedAt;
    stage.result = history::kStageRunning;
    record.stages.push_back(stage);
    writer.Submit(record);
    writer.Finish(std::chrono::steady_clock::now() + kWait);
    record.stages.back().result = history::kStageComplete;
    record.outcome = "complete";
    record.exitStatus = 0;
    record.endedAt = history::UtcText(history::WallClock::now());
    writer.Submit(record);
    writer.Finish(std::chrono::steady_clock::now() + kWait);
  }
  const std::vector<std::string> notices = writer.TakeNotices();
  for (const std::string& notice : notices) std::fprintf(stderr, "%s\n", notice.c_str());
  return notices.empty() ? 0 : 1;
}
