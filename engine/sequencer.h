// The upgrade sequencer: brings the tester into its boot loader and starts
// the next firmware stage, the boot loader update (after the user's consent)
// or the main firmware.
//
// Thread safety: user-interface thread only, and only while no worker uses
// the link: on the upgrade page's activation and in the handler of a worker's
// end message. Blocks the thread for the exchange with the tester (about one
// to three seconds) and returns once the stage's worker has started.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"

class CUpgradePg;

// Waits between a command to the tester and the read of its answer.
inline constexpr platform::Milliseconds kWakeUpWait{100};
inline constexpr platform::Milliseconds kAfterExitWait{100};
inline constexpr platform::Milliseconds kAfterResetWait{500};
inline constexpr platform::Milliseconds kAfterInterruptWait{250};
inline constexpr platform::Milliseconds kPromptRetryWait{100};
inline constexpr int kPromptRetries = 20;
// The boot loader erases before it takes the first line.
inline constexpr platform::Milliseconds kAfterFlashWait{500};

// Brings the tester to "boot>", then starts the boot loader stage when one is
// due and the user agrees, or else the main firmware stage. Without the
// prompt it shows "Firmware upgrade aborted" and starts nothing; so it does
// when the sheet holds a Cancel that the user gave meanwhile
// (CPropertySheet::IsCancelPending): no "flash\r" follows a Cancel.
void StartFirmwareUpgrade(CUpgradePg* page);

// A Cancel that the user gave while a stage start kept the user-interface
// thread busy is remembered by the sheet (and pressed once its loop runs with
// Cancel enabled). The stage starters honour it before anything more is set
// going on the tester, above all before "flash\r", which erases the tester's
// firmware: true when one is pending; the page then says "Firmware upgrade
// aborted", Cancel is enabled, and the tester is left as it is.
bool StopForPendingCancel(CUpgradePg* page);

// Reads the boot loader's build from the greeting in `reply` and, when the
// package's is newer, asks the user and starts the boot loader stage. True
// when it has taken over (stage started, or the user declined and the wizard
// is closing); false when no boot loader update is due.
bool TryBootLoaderUpdate(std::string& reply, CUpgradePg* page);

// The boot loader's build in a greeting: the third number of the dotted
// version after "Version ", read with the tester's own dot rules. nullopt
// when the greeting has no "Version ".
std::optional<int> BootLoaderBuild(const std::string& reply);
