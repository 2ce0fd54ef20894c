// The reason line of the upgrade page: one sentence or two that tell a
// technician, at every failure, stop or abort, which stage it was, what went
// wrong and what the tester holds now.
//
// "The Upgrade has failed.  Please check the upgrade log" is all the page's
// own texts say; the log then has to say it. The upgrade page keeps a record
// of the run (what each stage did, the first fault, how the run ended) and
// this file turns it into words, so that the rules can be checked with a
// table of cases. The console and --json print the same line.
//
// Thread safety: pure functions of their inputs (the texts come from the
// string table); any thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/transfer_job.h"
#include "platform/clock.h"

namespace reason {

// What one stage of the run came to.
enum class StageResult {
  NotRun,     // it did not start in this run
  Done,       // its worker ended without a fault
  Failed,     // its worker, or the check after it, found a fault
  Cancelled,  // the user's Cancel stopped its stream
};

struct StageRecord {
  StageResult result = StageResult::NotRun;
  STransferFailure failure;  // for Failed: the worker's fault (None for a check after it)
  std::uint32_t nSize = 0;   // the image's size, for the share sent
};

// How the run came to an end, when not with its main firmware stage.
enum class RunStop {
  None,
  NoBootPrompt,     // the tester never showed its boot prompt; no stage started
  CancelledBefore,  // a Cancel was taken before the next stage could start
};

// What the tester said when it was identified again after the main stage.
enum class Verified { NotRun, Yes, OtherVersion, NoImage, NoAnswer };

struct RunRecord {
  StageRecord hipot;
  StageRecord bootLoader;
  // The boot loader stage went through, but the boot loader does not greet
  // with the build it was given (the build, or 0).
  std::uint32_t nBootBuildMissing = 0;
  StageRecord main;
  Verified verified = Verified::NotRun;
  std::string strFoundVersion;  // the version the tester reported afterwards
  std::string strPackagedVersion;
  RunStop stop = RunStop::None;
  platform::Milliseconds stopWaited{};  // how long the stage start waited
  platform::Milliseconds verifyLimit{};
  // The tester as the identification found it (empty when unknown).
  std::string strFirmwareBefore;
  std::string strHipotBefore;
};

// The reason line, or nothing when the run went through without a fault
// (or has not ended).
std::string ReasonLine(const RunRecord& run);

// The share of an image that had been taken, in percent, 0 to 100.
int PercentOf(std::uint32_t nTaken, std::uint32_t nSize);

}  // namespace reason
