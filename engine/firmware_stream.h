// The firmware stream worker: carries the boot loader image or the main
// firmware image to the tester's boot loader line by line, then waits for the
// tester to install it, and tells the upgrade page how it went.
//
// The sequencer has sent "flash\r" and switched the link to the streaming
// profile before it starts the worker, so every read returns at once.
//
// Thread safety: runs on its own thread and is the only user of the link from
// its start until it posts its end message; after that it touches neither the
// link nor the transfer record.
#pragma once

#include <cstdint>

#include "platform/clock.h"

// Install wait: the tester is polled at this pace, and at the faster one once
// the transfer has been cancelled or has failed.
inline constexpr platform::Milliseconds kInstallPollPace{2000};
inline constexpr platform::Milliseconds kInstallPollPaceAfterCancel{500};
// Polls in which the tester says nothing may count down from here to -1:
// 31 polls, about a minute at the normal pace.
inline constexpr int kInstallPollLimit = 30;
// The install progress estimate moves by the bytes sent over this many steps.
inline constexpr std::uint32_t kInstallProgressSteps = 20;

// The thread procedure; `job` is the address of TransferJob. Returns 0.
std::uint32_t FirmwareStreamWorker(void* job);
