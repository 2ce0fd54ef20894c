// The record of the running transfer, shared by the stage starters, the
// transfer workers and the upgrade page, and the handle of the last worker.
//
// A stage starter fills the record on the user-interface thread, then starts
// a worker with the record's address; the worker reads the image from it and
// leaves its outcome in the two flags; the page sets the cancel flag when the
// user cancels, waits on the handle and reads the flags when the worker's end
// message has arrived (failure first, then abort).
//
// Thread safety: pData, nSize, pPage and bBootLoader are written only while no
// worker runs and only read by the worker. bCancel and bFailed are read and
// written by both threads; they are atomic and need no lock. A worker that
// meets a failure sets bFailed before bCancel, so that a reader that sees the
// cancel also sees the failure. `failure` is written by the worker before it
// sets bFailed and read by the page only once the worker has posted the
// message that ends its stage (the message queue orders the two).
// hWorkerThread belongs to the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/thread.h"

class CUpgradePg;

// Why a transfer failed: what the upgrade page tells the user about it.
enum class TransferFault {
  None,
  TesterError,       // the boot loader rang its bell over the image
  TesterRestarted,   // the tester came back in its boot loader during the stream
  LinkLost,          // a write failed or timed out, or the port went away
  NoInstallAnswer,   // main image: the tester was not heard after the stream
  NoReset,           // boot loader image: no "Please Reset" before the polls ran out
  NoPowerCycle,      // boot loader image: the power was not cycled in time
  InstallStuck,      // boot loader image: the update did not end within its limit
  HipotLoadFailed,   // the tester's "11:" while it loaded the Hipot image
  HipotNotCopied,    // the copy to the Hipot CPU did not say "successful"
  HipotCrashed,      // the tester fell to its monitor during the copy
  HipotCopyStuck,    // the copy outlasted its limit
  HipotFlashFailed,  // the flash reported an error or fell to the monitor
  HipotFlashStuck,   // the flash outlasted its limit
};

// The first fault of a transfer and what was known when it came.
struct STransferFailure {
  TransferFault fault = TransferFault::None;
  std::string strTesterSaid;        // the tester's line about it, when it said one
  std::uint32_t nTaken = 0;         // bytes of the image taken by then
  platform::Milliseconds waited{};  // how long the wait that ran out lasted
};

struct STransferJob {
  const std::uint8_t* pData = nullptr;  // the image, in the program's resources
  std::uint32_t nSize = 0;              // its length in bytes
  CUpgradePg* pPage = nullptr;          // receives the worker's messages and log text
  std::atomic<bool> bCancel{false};     // stop sending; set by Cancel or by a failure
  std::atomic<bool> bFailed{false};     // the transfer failed
  bool bBootLoader = false;             // the image is the boot loader image
  STransferFailure failure;             // why bFailed was set (the first fault)
};

// The one transfer record of the process.
extern STransferJob TransferJob;
// The worker started last; an ended worker (or none) counts as not alive.
extern platform::ThreadHandle hWorkerThread;

// A stage starts a transfer: both flags and the failure cleared.
void BeginTransfer(STransferJob& job, bool bBootLoader);

// Marks the transfer as failed: the fault (unless one came before), then
// bFailed, then bCancel. Worker thread.
void FailTransfer(STransferJob& job, TransferFault fault, std::uint32_t nTaken = 0, std::string strTesterSaid = {},
                  platform::Milliseconds waited = {});
