// The Hipot stage: testers with a Hipot CPU get its new firmware before the
// main firmware. StartHipotUpgrade brings the tester's console from its
// monitor to "ZQ>", picks the image that fits the tester and starts the
// tester's file load; HipotTransferThread streams the image, has the tester
// copy it to the Hipot CPU and flash it, and hands over to the main firmware
// stage with WM_UPG_NEXT_STAGE. A failed or cancelled stream, or a load
// failure reported when the bell ends the load, ends the stage with the
// failure status and no end message.
//
// Thread safety: StartHipotUpgrade on the user-interface thread while no
// worker runs; the worker is the only user of the link from its start until
// it posts its last message.
#pragma once

#include <cstdint>

#include "platform/clock.h"

class CUpgradePg;

// Waits of the console hand-over on the user-interface thread.
inline constexpr platform::Milliseconds kHipotCommandWait{100};
inline constexpr int kHipotPromptRetries = 20;
inline constexpr platform::Milliseconds kHipotAfterLoadWait{500};
// Waits of the worker: between the hand-over's line ends, between transfer
// status polls, between flash status polls.
inline constexpr platform::Milliseconds kHipotHandOverWait{250};
inline constexpr platform::Milliseconds kHipotTransferPollPace{2000};
inline constexpr platform::Milliseconds kHipotFlashPollPace{400};
// Before any progress dots, the transfer phase ends at its fourth empty poll.
inline constexpr int kHipotEmptyPollLimit = 3;
// The flash ends when the console prompt is back after its dots. A Hipot CPU pauses between
// its dots (it erases before the first, and programs page by page), so a
// quiet poll is no end: only a silence this long ends a flash that shows no
// prompt, 25 polls at the 400 ms pace.
inline constexpr platform::Milliseconds kHipotFlashQuiet{10000};

// How long the tester may take to copy the loaded file to the Hipot CPU, and
// again to flash it. The file travels over the tester's link to the Hipot
// CPU, which is no slower than ours: its digits cross it in at most
// nSize / 3840 seconds. Four times that, plus a minute for the Hipot CPU's
// erase, start-up and checks, bounds each phase (about 160 s for the larger
// image); a tester that still prints dots past it is stuck, and the stage
// fails instead of holding the wizard for ever.
inline constexpr platform::Milliseconds kHipotPhaseAllowance{60000};
inline constexpr std::uint32_t kHipotPhaseLineTimes = 4;
platform::Milliseconds HipotPhaseLimit(std::uint32_t nSize);

// The image variant that takes resource 134; every other takes 136.
inline constexpr std::int32_t kHipotVariantOne = 1;

// The progress scales. The tester prints about 240 dots while it copies a
// large image to the Hipot CPU (120 for a small one), and about 160 while a
// Hipot CPU of build 16 or later flashes it (80 for older builds); the bar's
// range is the image's size.
std::uint32_t HipotTransferFactor(std::uint32_t nSize);
std::uint32_t HipotFlashFactor(std::uint32_t nSize, std::int32_t nBuild);

void StartHipotUpgrade(CUpgradePg* page);

// The thread procedure; `job` is the address of TransferJob. Returns 0.
std::uint32_t HipotTransferThread(void* job);
