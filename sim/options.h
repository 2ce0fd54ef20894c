// What a simulated ZQ tester is: its identity, its timing, and the faults it
// can be told to show; and the named profiles that the demonstration uses.
//
// The simulator is the far end of the cable and depends on nothing of the
// program, so these are its own plain values. A default Options is the
// demonstration tester: older firmware, older boot loader, a serial number
// that the package accepts, no Hipot CPU.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Duration = std::chrono::nanoseconds;
// Time since an arbitrary epoch; the same type as the program's clock uses,
// so that the simulator runs on the virtual clock of the tests unchanged.
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// Where the tester's serial line is when the simulation starts.
enum class StartConsole {
  Running,     // the application runs; the line is quiet until ETX brings the monitor
  Monitor,     // at "Mon>"
  AppConsole,  // at "ZQ>"
  BootLoader,  // at "boot>" (always so for a tester without a firmware image)
};

struct Identity {
  std::string firmwareVersion = "2.20.300";
  std::string buildDate = "2019-06-12";
  std::string serialNumber = "ZQ0012345";
  std::string uiVersion = "1.4.7";
  std::string hipotVersion;  // empty: the tester has no Hipot CPU
  std::string bootLoaderVersion = "1.0.12";
  bool imagePresent = true;
  // A boot loader update ends with "Please cycle power" (until PowerCycle())
  // instead of "Please Reset".
  bool bootUpdateNeedsPowerCycle = false;
  // What the tester reports after a boot loader update; empty: the version
  // found in the boot loader image ("Version x.y.z" in its data), else 1.0.14.
  std::string newBootLoaderVersion;
  // What it reports after a Hipot flash; empty: the old one with its last
  // number raised by one.
  std::string newHipotVersion;
};

struct Faults {
  std::uint32_t bellAtRecord = 0;          // ring the bell at the N-th S-record line of a flash (0: never)
  bool neverSilent = false;                // keeps printing after the main image has installed
  bool silent = false;                     // answers nothing at all
  bool neverBootPrompt = false;            // ETX never stops the boot loader; "boot>" never shows
  std::uint64_t disconnectAfterBytes = 0;  // the cable comes off after N received bytes (0: never)
  bool hipotCrash = false;                 // drops to "Mon>" halfway through the Hipot transfer
  bool hipotNoSuccess = false;             // the Hipot transfer never says "successful"
  std::uint64_t hipotLoadErrorAt = 0;      // "11:" when the N-th hexadecimal digit arrives (0: never)
  bool garbage = false;                    // a byte of line noise before every reply (after a quiet line)
  bool nulAfterPrompt = false;             // a NUL byte after every prompt
  std::uint32_t bootBellAtRecord = 0;      // the bell at the N-th line of a boot loader image only (0: never)
  std::uint32_t powerBlipAtRecord = 0;     // the power fails and comes back at the N-th line of a main image
  std::uint64_t lineDeadAfterBytes = 0;    // after N received bytes nothing gets through either way, but the
                                           // port stays (a cable pulled at the tester's end; 0: never)
  bool hipotEndlessDots = false;           // the Hipot copy and flash print dots and never end
  // A slow tester, or an adapter that hands bytes over one by one: every byte
  // of output comes on its own, each between a tenth of this and all of it
  // after the one before (the lengths vary, drawn from byteGapSeed).
  Duration byteGap{0};
  std::uint64_t byteGapSeed = 1;
  // A slow greeting: the boot loader's prompt comes this long after the ETX
  // that stops it, well after its greeting.
  Duration bootPromptDelay{0};
  // The main image's install says its first line ("Programming" and a dot),
  // then the power goes: nothing ever comes again, and the flash holds no
  // image (until a power cycle, after which the boot loader says so).
  bool powerLostInInstall = false;
  // The main image's install ends without an image: "Verify failed", and the
  // boot loader comes up with "No image present".
  bool installFails = false;
};

// How long the tester takes for what it does. Restarts are modelled as
// windows from the moment the command's line end arrives: input is lost
// until `...Lost`, then ETX stops the boot loader until `...Window`, then the
// application comes up at its monitor prompt.
struct Timing {
  Duration exitLost = std::chrono::milliseconds(50);  // boot loader "exit"
  Duration exitWindow = std::chrono::milliseconds(300);
  Duration resetLost = std::chrono::milliseconds(200);  // "reset"
  Duration resetWindow = std::chrono::milliseconds(1500);
  Duration powerLost = std::chrono::milliseconds(500);  // power cycle
  Duration powerWindow = std::chrono::milliseconds(1500);
  Duration erase = std::chrono::milliseconds(300);       // after "flash"
  Duration pageProgram = std::chrono::milliseconds(10);  // per page of received data
  Duration install = std::chrono::milliseconds(1500);    // main image, after its end record
  Duration bootPatch = std::chrono::milliseconds(3000);  // boot loader image, after its end-of-file byte
  Duration cyclePowerRepeat = std::chrono::seconds(5);   // "Please cycle power" again
  Duration neverSilentRepeat = std::chrono::seconds(1);
  Duration hipotTransfer = std::chrono::milliseconds(3000);
  Duration hipotFlash = std::chrono::milliseconds(2000);
};

struct Options {
  Identity identity;
  Faults faults;
  Timing timing;
  std::optional<StartConsole> start;  // default: Running, or BootLoader without an image
  // Emulates the 38400-baud line: output is paced at 260 us a byte, and on a
  // pseudo-terminal input is taken at exactly 3840 bytes a second
  // (uart_pace.h), with XOFF while the tester's input is busy (erasing,
  // programming).
  bool lineRate = false;
  bool echoRecords = false;  // echo every S-record line during a flash
  // The transcript keeps at most the last this many received bytes (0: all).
  std::size_t transcriptLimit = 0;
};

struct Profile {
  std::string name;
  std::string description;
  Options options;
};

// The prepared testers, "demo" first (the default).
const std::vector<Profile>& Profiles();
std::optional<Options> FindProfile(std::string_view name);

}  // namespace sim
