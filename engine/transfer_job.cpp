/*
 * Keeps the process-wide transfer record, resetting its outcome before a run and latching the
 * first fault.
 */
#include "engine/transfer_job.h"

#include <utility>

STransferJob TransferJob;
platform::ThreadHandle hWorkerThread;

void BeginTransfer(STransferJob& job, bool bBootLoader) {
  job.bCancel.store(false);
  job.bFailed.store(false);
  job.bBootLoader = bBootLoader;
  job.failure = {};
}

void FailTransfer(STransferJob& job, TransferFault fault, std::uint32_t nTaken, std::string strTesterSaid,
                  platform::Milliseconds waited) {
  // Later faults keep the first one's details but still raise both flags.
  if (!job.bFailed.load() && job.failure.fault == TransferFault::None) {
    job.failure = {fault, std::move(strTesterSaid), nTaken, waited};
  }
  job.bFailed.store(true);
  job.bCancel.store(true);
}
