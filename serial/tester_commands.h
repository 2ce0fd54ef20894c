// The tester's console as this program speaks it: the prompts of its three
// consoles, the fixed byte strings the program sends, and the reply texts it
// relies on. Every exchange uses these names; no other file spells them out.
// docs/protocol.md describes the exchanges in order.
#pragma once

namespace serial::tester_commands {

// Prompts.
inline constexpr const char* kBootPrompt = "boot>";
// Where the boot prompt starts in a reply after the boot loader's bell.
inline constexpr const char* kBootWord = "boot";
inline constexpr const char* kMonitorPrompt = "Mon>";
inline constexpr const char* kConsolePrompt = "ZQ>";

// Control bytes.
inline constexpr char kEtx = '\x03';
inline constexpr char kBel = '\x07';

// Fixed byte strings sent to the tester.
inline constexpr const char* kLineFeed = "\n";
inline constexpr const char* kWakeUp = "\n\n";
inline constexpr const char* kLineFeedEtx = "\n\x03";
inline constexpr const char* kLineFeedEtxLineFeed = "\n\x03\n";
inline constexpr const char* kInterrupt = "\x03\n";  // ETX, line feed
inline constexpr const char* kBell = "\x07";
inline constexpr const char* kInfo = "info\n";
inline constexpr const char* kExit = "exit\n";
inline constexpr const char* kBye = "bye\n";
inline constexpr const char* kByeTwice = "bye\n\n";
inline constexpr const char* kConsole = "console\n\n";
inline constexpr const char* kReset = "reset\r";
inline constexpr const char* kFlash = "flash\r";
inline constexpr const char* kHipotLoad = "load -b -f Hipot.bin\r";
inline constexpr const char* kHipotTransfer = "hipot xfer Hipot.bin status\n";
inline constexpr const char* kHipotFlash = "hipot flash status\n";

// Texts relied on in replies.
inline constexpr const char* kNoImage = "No image present";
inline constexpr const char* kFwVersionKey = "FW_VERSION=";
inline constexpr const char* kBuildDateKey = "BUILD_DATE=";
inline constexpr const char* kSerialNumberKey = "SERIAL_NUMBER=";
inline constexpr const char* kUiVersionKey = "UI_VERSION=";
inline constexpr const char* kHipotVersionKey = "HIPOT_VERSION=";
inline constexpr const char* kVersionMarker = "Version ";
inline constexpr const char* kPleaseReset = "Please Reset";
inline constexpr const char* kPleaseCyclePower = "Please cycle power";
inline constexpr const char* kBootUpdatePatch = "Boot Update Patch";
inline constexpr const char* kHipotLoadFailed = "11:";
inline constexpr const char* kHipotSuccessful = "successful";
inline constexpr char kProgressDot = '.';

}  // namespace serial::tester_commands
