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
// cancel also sees the failure. hWorkerThread belongs to the user-interface
// thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/thread.h"

class CUpgradePg;

struct STransferJob {
  const std::uint8_t* pData = nullptr;  // the image, in the program's resources
  std::uint32_t nSize = 0;              // its length in bytes
  CUpgradePg* pPage = nullptr;          // receives the worker's messages and log text
  std::atomic<bool> bCancel{false};     // stop sending; set by Cancel or by a failure
  std::atomic<bool> bFailed{false};     // the transfer failed
  bool bBootLoader = false;             // the image is the boot loader image
};

// The one transfer record of the process.
extern STransferJob TransferJob;
// The worker started last; an ended worker (or none) counts as not alive.
extern platform::ThreadHandle hWorkerThread;

// Marks the transfer as failed: bFailed first, then bCancel.
inline void FailTransfer(STransferJob& job) {
  job.bFailed.store(true);
  job.bCancel.store(true);
}
