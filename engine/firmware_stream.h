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

#include "engine/stream_chunks.h"
#include "platform/clock.h"

// Install wait: the tester is polled at this pace, and at the faster one once
// the transfer has been cancelled or has failed.
inline constexpr platform::Milliseconds kInstallPollPace{2000};
inline constexpr platform::Milliseconds kInstallPollPaceAfterCancel{500};
// Polls in which the tester says nothing may count down from here to -1:
// 31 polls, about a minute at the normal pace.
inline constexpr int kInstallPollLimit = 30;
// A boot loader that asks for a power cycle waits for a person to walk to
// the tester and switch it off and on: ten minutes is plenty for that (the
// status line says how long the wizard waits); after that nobody is coming,
// and the stage has failed.
inline constexpr platform::Milliseconds kPowerCycleWaitLimit{10 * 60 * 1000};
// The whole wait after a boot loader image, a power-cycle wait included: the
// boot loader rewrites one boot block, which takes seconds (the simulated
// one 3 s), and its "Boot Update Patch" lines keep the wait going while they
// come. A boot loader that has not asked for its reset five minutes after a
// power-cycle wait could have ended is stuck: the stage has failed.
inline constexpr platform::Milliseconds kBootLoaderInstallLimit{kPowerCycleWaitLimit.count() + 5 * 60 * 1000};
// The install progress estimate moves by the bytes sent over this many steps.
inline constexpr std::uint32_t kInstallProgressSteps = 20;

// What may still be on its way to the tester when the last write returns:
// the port's output buffer in the kernel (4 KiB for a UART or a USB serial
// adapter's driver), the adapter's own buffer (a few hundred bytes), or, in
// the test rigs and the demonstration, a pseudo-terminal's buffer (about
// 20 KiB). A bell for one of those bytes can only come while they drain.
inline constexpr std::uint32_t kMaxBytesInFlight = 24 * 1024;
// The boot loader rings the bell within this time after the bad line's end.
inline constexpr platform::Milliseconds kBellAnswerTime{250};
// So a bell after the stream is the tester's verdict on the image only while
// the last bytes can still be in flight: 6.4 s of line time plus the answer.
// Later bells (a tester waiting for a power cycle, one the user cancelled)
// say nothing about the image.
inline constexpr platform::Milliseconds kLateBellWindow{kMaxBytesInFlight * 1000 / kLineBytesPerSecond +
                                                        kBellAnswerTime.count()};
// One poll of the install wait reads until the port has nothing more, but
// no more than this many reads (250 KB at most): more than the line can
// carry between two polls, so a talkative tester is never left behind, and
// a port that never runs dry cannot hold the wait in one poll.
inline constexpr int kMaxReadsPerPoll = 500;

// The thread procedure; `job` is the address of TransferJob. Returns 0.
std::uint32_t FirmwareStreamWorker(void* job);
