/*
 * Turns the record of a run into the one line the log shows, without keeping any state of its own.
 * Lead picks the single event that opens the line, by a fixed priority, and Cause words a stage's
 * fault for it. ReasonLine then adds clauses on what the tester holds, judged from the stage
 * results and the verification rather than from the lead, and joins them into a second sentence.
 * An empty lead means no line at all.
 */
#include "pages/upgrade_reason.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

#include "engine/firmware_stream.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

using platform::Format;
using platform::LoadString;

namespace reason {
namespace {

// Rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
int Seconds(platform::Milliseconds waited) { return static_cast<int>((waited.count() + 500) / 1000); }

// Cuts off part minutes, so a limit of 90 s would read as 1.
int Minutes(platform::Milliseconds limit) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(limit).count());
}

// What went wrong in a stage, as the clause after "failed: ".
std::string Cause(const StageRecord& stage) {
  const STransferFailure& failure = stage.failure;
  // Used only by the faults that break off the stream; the others tell a waiting time or the
  // tester's words.
  const int percent = PercentOf(failure.nTaken, stage.nSize);
  const std::string& said = failure.strTesterSaid;
  switch (failure.fault) {
    case TransferFault::TesterError:
      // Where the tester said nothing, a text without a place for its words is taken, so that the
      // line shows no empty quotation.
      return said.empty() ? Format(LoadString(res::IDS_CAUSE_BELL), {percent})
                          : Format(LoadString(res::IDS_CAUSE_TESTER_SAID), {said, percent});
    case TransferFault::TesterRestarted:
      return Format(LoadString(res::IDS_CAUSE_RESTARTED), {percent});
    case TransferFault::LinkLost:
      return Format(LoadString(res::IDS_CAUSE_LINK_LOST), {percent});
    case TransferFault::NoInstallAnswer:
      return Format(LoadString(res::IDS_CAUSE_NO_INSTALL_ANSWER), {Seconds(failure.waited)});
    case TransferFault::NoReset:
      return Format(LoadString(res::IDS_CAUSE_NO_RESET), {Seconds(failure.waited)});
    case TransferFault::NoPowerCycle:
      // The minutes come from the fixed limit, not from failure.waited as the seconds do.
      return Format(LoadString(res::IDS_CAUSE_NO_POWER_CYCLE), {Minutes(kPowerCycleWaitLimit)});
    case TransferFault::InstallStuck:
      return Format(LoadString(res::IDS_CAUSE_INSTALL_STUCK), {Minutes(kBootLoaderInstallLimit)});
    case TransferFault::HipotLoadFailed:
      return said.empty() ? LoadString(res::IDS_CAUSE_HIPOT_LOAD_SILENT)
                          : Format(LoadString(res::IDS_CAUSE_HIPOT_LOAD), {said});
    case TransferFault::HipotNotCopied:
      return said.empty() ? LoadString(res::IDS_CAUSE_HIPOT_NOT_COPIED_SILENT)
                          : Format(LoadString(res::IDS_CAUSE_HIPOT_NOT_COPIED), {said});
    case TransferFault::HipotCrashed:
      return LoadString(res::IDS_CAUSE_HIPOT_CRASHED) + (said.empty() ? std::string() : " (\"" + said + "\")");
    case TransferFault::HipotCopyStuck:
      return Format(LoadString(res::IDS_CAUSE_HIPOT_COPY_STUCK), {Seconds(failure.waited)});
    case TransferFault::HipotFlashFailed:
      return said.empty() ? LoadString(res::IDS_CAUSE_HIPOT_FLASH_SILENT)
                          : Format(LoadString(res::IDS_CAUSE_HIPOT_FLASH), {said});
    case TransferFault::HipotFlashStuck:
      return Format(LoadString(res::IDS_CAUSE_HIPOT_FLASH_STUCK), {Seconds(failure.waited)});
    case TransferFault::None:
      break;
  }
  // Reached for None: the clause is empty and StageFailed puts nothing after the stage's name.
  return {};
}

// stageName is a string table id; the name is loaded here.
std::string StageFailed(int stageName, const std::string& cause) {
  return Format(LoadString(res::IDS_REASON_STAGE_FAILED), {LoadString(stageName), cause});
}

// True for a stage that started but did not go through; Done and NotRun both give false.
bool Ended(StageResult result) { return result == StageResult::Failed || result == StageResult::Cancelled; }

// Faults of a boot loader's own update, after its image had arrived whole.
bool InBootLoaderInstall(TransferFault fault) {
  return fault == TransferFault::NoReset || fault == TransferFault::NoPowerCycle ||
         fault == TransferFault::InstallStuck;
}

// The first fault of the run, in the order of its stages, without its period;
// nothing when the run had none.
std::string Lead(const RunRecord& run, bool& leadIsStop) {
  // The order of the tests below is the rule: faults come first, then cancelled streams, then
  // stops, then a missing answer. A run whose Hipot stage failed and whose main stage was then
  // cancelled therefore opens with the Hipot failure.
  leadIsStop = false;
  if (run.hipot.result == StageResult::Failed) return StageFailed(res::IDS_STAGE_HIPOT, Cause(run.hipot));
  if (run.bootLoader.result == StageResult::Failed) {
    return StageFailed(res::IDS_STAGE_BOOT_LOADER, Cause(run.bootLoader));
  }
  // Comes after the boot loader's own failure, so a stage that failed by itself is told with its
  // own cause.
  if (run.nBootBuildMissing != 0) {
    return StageFailed(res::IDS_STAGE_BOOT_LOADER,
                       Format(LoadString(res::IDS_CAUSE_BOOT_NOT_UPDATED), {run.nBootBuildMissing}));
  }
  if (run.main.result == StageResult::Failed) return StageFailed(res::IDS_STAGE_MAIN, Cause(run.main));
  if (run.verified == Verified::OtherVersion) {
    return Format(LoadString(res::IDS_REASON_OTHER_VERSION), {run.strFoundVersion, run.strPackagedVersion});
  }
  if (run.verified == Verified::NoImage) return LoadString(res::IDS_REASON_NO_IMAGE);
  // A cancelled stage has no fault, but its record still carries the bytes taken, which give the
  // percentage.
  const auto cancelled = [](int stageName, const StageRecord& stage) {
    return Format(LoadString(res::IDS_REASON_CANCELLED_AT),
                  {LoadString(stageName), PercentOf(stage.failure.nTaken, stage.nSize)});
  };
  if (run.hipot.result == StageResult::Cancelled) return cancelled(res::IDS_STAGE_HIPOT, run.hipot);
  if (run.main.result == StageResult::Cancelled) return cancelled(res::IDS_STAGE_MAIN, run.main);
  // Holds for the two stop returns below only; ReasonLine needs it to avoid telling the missing
  // boot prompt twice.
  leadIsStop = true;
  if (run.stop == RunStop::NoBootPrompt) {
    return Format(LoadString(res::IDS_REASON_NO_BOOT_PROMPT), {Seconds(run.stopWaited)});
  }
  if (run.stop == RunStop::CancelledBefore) return LoadString(res::IDS_REASON_CANCELLED);
  // A silent tester is not a stop, and neither is a run without any event, so the flag is taken
  // back.
  leadIsStop = false;
  if (run.verified == Verified::NoAnswer)
    return Format(LoadString(res::IDS_REASON_NO_ANSWER), {Seconds(run.verifyLimit)});
  return {};
}

}  // namespace

int PercentOf(std::uint32_t nTaken, std::uint32_t nSize) {
  // An empty image counts as wholly sent; this also keeps the division below from dividing by
  // zero.
  if (nSize == 0) return 100;
  // The product needs 64 bits: 50,000,000 bytes times 100 exceeds 32. The division cuts off, so
  // 999 of 1000 gives 99, and 100 appears only once the whole image was taken.
  return static_cast<int>(std::uint64_t{std::min(nTaken, nSize)} * 100 / nSize);
}

std::string ReasonLine(const RunRecord& run) {
  bool leadIsStop = false;
  std::string lead = Lead(run, leadIsStop);
  if (lead.empty()) return {};
  // A stage start that found no boot prompt after a fault: both are said.
  if (!leadIsStop && run.stop == RunStop::NoBootPrompt) {
    lead += Format(LoadString(res::IDS_REASON_THEN_NO_BOOT_PROMPT), {Seconds(run.stopWaited)});
  }
  // With no stage started the tester was not touched, so the clauses below, which judge by stage
  // results, are skipped.
  const bool nothingRan = run.hipot.result == StageResult::NotRun && run.bootLoader.result == StageResult::NotRun &&
                          run.main.result == StageResult::NotRun;
  if (nothingRan) return lead + ": " + LoadString(res::IDS_LEFT_NOTHING_CHANGED) + ".";

  // What the tester holds now. Every "flash" erases its firmware (the boot
  // loader stage's as well), and only a main image that went through puts
  // one back.
  std::vector<std::string> left;
  bool runAgain = false;
  // A stage that failed or was cancelled counts too, since the erase comes at its start. The Hipot
  // stage does not count.
  const bool flashed = run.bootLoader.result != StageResult::NotRun || run.main.result != StageResult::NotRun;
  // A Cancel that came after the last byte, say 5000 of 5000 taken, no longer stopped the image,
  // so the stage is treated as gone through.
  const bool mainThrough = run.main.result == StageResult::Done ||
                           (run.main.result == StageResult::Cancelled && run.main.failure.nTaken >= run.main.nSize);
  if (mainThrough && run.verified == Verified::Yes) {
    left.push_back(Format(LoadString(res::IDS_LEFT_INSTALLED), {run.strFoundVersion}));
  } else if (mainThrough && (run.verified == Verified::OtherVersion || run.verified == Verified::NoImage)) {
    runAgain = true;  // the lead has said what it runs
  } else if (mainThrough) {
    // Covers both a tester that gave no answer and a run that was never verified.
    left.push_back(LoadString(res::IDS_LEFT_UNCONFIRMED));
    runAgain = true;
  } else if (run.main.result == StageResult::Failed && run.main.failure.fault == TransferFault::NoInstallAnswer) {
    // Must be tested before the flashed case, which would state flatly that there is no firmware.
    left.push_back(LoadString(res::IDS_LEFT_MAY_HOLD_NO_FIRMWARE));
    runAgain = true;
  } else if (flashed) {
    left.push_back(LoadString(res::IDS_LEFT_NO_FIRMWARE));
    runAgain = true;
  } else if (!run.strFirmwareBefore.empty()) {
    left.push_back(Format(LoadString(res::IDS_LEFT_UNCHANGED), {run.strFirmwareBefore}));
  } else {
    left.push_back(LoadString(res::IDS_LEFT_UNCHANGED_UNKNOWN));
  }
  if (Ended(run.bootLoader.result)) {
    // A fault during the install leaves the boot loader incomplete; one while the image was still
    // being sent leaves the old one in place.
    const bool inInstall = InBootLoaderInstall(run.bootLoader.failure.fault);
    left.push_back(LoadString(inInstall ? res::IDS_LEFT_BOOT_INCOMPLETE : res::IDS_LEFT_BOOT_NOT_REPLACED));
    // Keeps advice that the firmware clauses have already set.
    runAgain = runAgain || inInstall;
  } else if (run.nBootBuildMissing != 0) {
    left.push_back(LoadString(res::IDS_LEFT_BOOT_INCOMPLETE));
    runAgain = true;
  }
  if (Ended(run.hipot.result)) {
    const TransferFault fault = run.hipot.failure.fault;
    // Only these two faults concern the writing of the flash; after any other fault or a Cancel
    // the old Hipot firmware is reported as still there.
    if (fault == TransferFault::HipotFlashFailed || fault == TransferFault::HipotFlashStuck) {
      left.push_back(LoadString(res::IDS_LEFT_HIPOT_INCOMPLETE));
    } else if (!run.strHipotBefore.empty()) {
      left.push_back(Format(LoadString(res::IDS_LEFT_HIPOT_OLD), {run.strHipotBefore}));
    } else {
      left.push_back(LoadString(res::IDS_LEFT_HIPOT_OLD_UNKNOWN));
    }
  }

  std::string held;
  for (const std::string& clause : left) held += (held.empty() ? "" : "; ") + clause;
  // The list is empty when the lead has already named the wrong version or missing image; the
  // advice then stands alone, without the colon.
  if (runAgain) held += (held.empty() ? "" : ": ") + LoadString(res::IDS_ADVICE_RUN_AGAIN);
  // The clauses are stored in lower case to follow one another, so the first letter is raised
  // here. The cast matters because toupper is undefined for negative char values.
  if (!held.empty()) held[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(held[0])));
  return lead + ". " + held + ".";
}

}  // namespace reason
