// Drives a console output (text or JSON) with a run of calls chosen by the
// fuzzer's bytes, as the presenter would make them, with texts from the
// fuzzer (Latin-1, RTF or not), and collects what it wrote to standard
// output. Standard output is a memory file meanwhile, so the text output is
// the plain one of a pipe or file.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/sink.h"
#include "platform/ui.h"

namespace zqfuzz {

inline std::string Text(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(200); }

inline void DriveSink(console::Sink& sink, FuzzedDataProvider& input) {
  using console::PageIndex;
  for (int calls = 0; calls < 64 && input.remaining_bytes() > 0; ++calls) {
    const auto page = static_cast<PageIndex>(input.ConsumeIntegralInRange(0, 2));
    switch (input.ConsumeIntegralInRange(0, 20)) {
      case 0:
        sink.Notice(Text(input));
        break;
      case 1:
        sink.Title(Text(input));
        break;
      case 2:
        sink.Page(page);
        break;
      case 3:
        sink.Welcome(Text(input));
        break;
      case 4:
        sink.Details(Text(input));
        break;
      case 5: {
        std::vector<console::PortEntry> ports;
        for (int count = input.ConsumeIntegralInRange(0, 4); count > 0; --count) {
          ports.push_back({input.ConsumeIntegral<int>(), Text(input), Text(input), input.ConsumeBool(), Text(input),
                           input.ConsumeBool()});
        }
        sink.Ports(ports);
        break;
      }
      case 6:
        sink.PortChosen(
            {input.ConsumeIntegral<int>(), Text(input), Text(input), input.ConsumeBool(), Text(input), false});
        break;
      case 7:
        sink.Status(page, Text(input));
        break;
      case 8:
        sink.Report(Text(input));
        break;
      case 9:
        sink.Info(Text(input));
        break;
      case 10: {
        console::ProgressState progress;
        progress.position = input.ConsumeIntegral<int>();
        progress.lower = input.ConsumeIntegral<int>();
        progress.upper = input.ConsumeIntegral<int>();
        // The presenter's figures: a rate of 0 (unknown) or one above 0,
        // and a time left that is negative (unknown) or a finite number of
        // seconds (at most INT_MAX bytes at one byte a rate window).
        progress.bytesPerSecond = input.ConsumeFloatingPointInRange<double>(0, 1e9);
        progress.secondsLeft = input.ConsumeBool() ? -1 : input.ConsumeFloatingPointInRange<double>(0, 1e12);
        progress.final = input.ConsumeBool();
        progress.estimate = input.ConsumeBool();
        sink.Progress(progress);
        break;
      }
      case 11:
        sink.Log(Text(input));
        break;
      case 12:
        sink.MessageBox(Text(input), Text(input), input.ConsumeIntegral<platform::UINT>());
        break;
      case 13:
        sink.Question(Text(input));
        break;
      case 14:
        sink.Answer(input.ConsumeBool(), static_cast<console::AnswerSource>(input.ConsumeIntegralInRange(0, 4)));
        break;
      case 15:
        sink.Checked(Text(input));
        break;
      case 16:
        sink.Beep(input.ConsumeIntegral<platform::UINT>());
        break;
      case 17:
        sink.Button(input.PickValueInArray({"next", "finish", "cancel"}));
        break;
      case 18:
        sink.Cancelling(input.ConsumeBool());
        break;
      case 19:
        sink.Prompt(Text(input));
        sink.PromptDone(input.ConsumeBool());
        break;
      default: {
        const auto outcome = static_cast<console::Outcome>(input.ConsumeIntegralInRange(0, 8));
        const std::string advice = Text(input);
        sink.Result(outcome, advice, Text(input));
        break;
      }
    }
  }
}

// Runs `make` and the calls with standard output going to a memory file;
// what was written.
template <typename MakeSink>
std::string CollectOutput(FuzzedDataProvider& input, MakeSink make) {
  static const int memory = memfd_create("zq-fuzz-stdout", 0);
  if (memory < 0) std::abort();
  if (ftruncate(memory, 0) != 0 || lseek(memory, 0, SEEK_SET) != 0) std::abort();
  const int saved = dup(STDOUT_FILENO);
  dup2(memory, STDOUT_FILENO);
  {
    std::unique_ptr<console::Sink> sink = make();
    DriveSink(*sink, input);
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out(static_cast<std::size_t>(lseek(memory, 0, SEEK_END)), '\0');
  if (pread(memory, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) std::abort();
  return out;
}

}  // namespace zqfuzz
