// The simulated ZQ tester: a deterministic state machine driven by explicit
// time.
//
// Everything the tester does follows from the bytes it receives and the time
// at which they arrive: Receive() hands it bytes at a moment, TakeOutput()
// collects what it has sent by a moment, NextOutputTime() tells when its next
// byte is due if nothing else arrives. The same core runs in-process on the
// tests' virtual clock and on a pseudo-terminal or serial device in real
// time (line_simulator.h). Times passed in must not go backwards.
//
// The tester has a boot loader ("boot>"), a monitor ("Mon>") and an
// application console ("ZQ>"). ETX brings the monitor from the running
// application or its console, and stops the boot loader while it starts.
// Restarts (boot loader "exit", "reset", a power cycle) lose input for a
// while, then give a window in which ETX stops in the boot loader, then
// bring the application up at "Mon>". The boot loader takes S-record images
// after "flash" (lines end with a carriage return; line feeds are ignored),
// checks every record and rings the bell on an error. A main image (one with
// a package header record) installs after its end record and reports the
// header's version afterwards; a boot loader image installs after its
// end-of-file byte (0x1A) with "Boot Update Patch" lines and "Please Reset"
// (or "Please cycle power"). The application console loads a Hipot image
// ("load -b -f Hipot.bin", hexadecimal text ended by BEL), copies it to the
// Hipot CPU ("hipot xfer ... status") and flashes it ("hipot flash status").
//
// Thread safety: none; one thread at a time (the runners and the test peer
// lock around it).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/options.h"
#include "sim/transcript.h"

namespace sim {

// Where the tester is, as a person at its terminal would say.
enum class Console {
  Running,          // application running, line quiet
  Monitor,          // "Mon>"
  AppConsole,       // "ZQ>"
  BootLoader,       // "boot>"
  Restarting,       // input is lost
  BootWindow,       // the boot loader has started; ETX stops it here
  Flashing,         // receiving S-records
  Installing,       // installing a received image
  WaitingForReset,  // "Please Reset": only "reset" does anything
  WaitingForPower,  // "Please cycle power": only a power cycle does anything
  HipotLoading,     // receiving a Hipot image as hexadecimal text
  HipotBusy,        // copying to or flashing the Hipot CPU
  Unplugged,        // the cable came off: nothing in, nothing out
  PoweredOff,       // the power went: nothing in, nothing out until a power cycle
};

const char* ConsoleName(Console console);

// What the tester is and holds now.
struct TesterState {
  Console console = Console::Running;
  std::string firmwareVersion;
  std::string bootLoaderVersion;
  std::string hipotVersion;
  bool imagePresent = false;
  std::uint32_t flashRecords = 0;  // S-record lines taken by the last flash
  std::uint64_t hipotDigits = 0;   // hexadecimal digits taken by the last Hipot load
};

class Tester {
 public:
  Tester(Options options, TimePoint start);
  Tester(const Tester&) = delete;
  Tester& operator=(const Tester&) = delete;

  void Receive(std::string_view bytes, TimePoint now);
  // The output due by `now` (whole bytes, each at its time on the line),
  // removed from the tester.
  std::string TakeOutput(TimePoint now);
  // When the next output byte is due if no input arrives; nullopt when the
  // tester has nothing more to say.
  std::optional<TimePoint> NextOutputTime() const;
  // While busy (erasing, programming) the tester's input buffer does not
  // drain; a line-rate runner holds XOFF then. Nullopt when not busy.
  std::optional<TimePoint> BusyUntil(TimePoint now) const;
  // Power off and on at `now`.
  void PowerCycle(TimePoint now);

  bool Unplugged() const { return m_console == Console::Unplugged; }
  // Nothing gets through the line any more, either way (the port stays).
  bool LineDead() const { return m_lineDead; }
  // The cable between the computer and the tester comes off, or goes back
  // on: meanwhile nothing reaches the tester and nothing it says gets out;
  // the tester itself runs on.
  void SetCableConnected(bool connected, TimePoint now);
  bool CableConnected() const { return !m_cableOff; }
  // The next S-record line of a flash is taken as bad: the bell rings.
  void RingBellOnNextRecord() { m_bellOnNextRecord = true; }
  TesterState State() const;
  const Options& GetOptions() const { return m_options; }
  // Every received byte with the time it arrived, in order (the last
  // Options::transcriptLimit bytes when that is set).
  std::vector<ReceivedChunk> Transcript() const { return m_transcript.Chunks(); }
  std::string ReceivedBytes() const { return m_transcript.Bytes(); }
  // The bytes received during the last flash, from the byte after "flash"'s
  // line end on, exactly as received (carriage returns, 0x1A).
  const std::string& LastFlashBytes() const { return m_flashBytes; }
  // The hexadecimal text received by the last Hipot load.
  const std::string& LastHipotText() const { return m_hipotText; }
  // Called with a line of text on each notable event (for a verbose runner).
  void SetEventLog(std::function<void(const std::string&)> log) { m_eventLog = std::move(log); }

 private:
  struct Event {
    std::uint64_t epoch;  // events of an older epoch were cancelled
    std::string output;   // sent when the event fires
    std::function<void(TimePoint)> action;
  };
  struct OutputChunk {
    TimePoint start;  // when its first byte starts on the line
    std::string bytes;
    std::size_t taken = 0;
  };

  void AdvanceTo(TimePoint now);
  void Schedule(TimePoint at, std::string output, std::function<void(TimePoint)> action = {});
  void CancelTimeline() { ++m_epoch; }
  void Send(std::string text, TimePoint now);
  Duration ByteTime() const;
  // The pause before the next byte of a slow tester's output (Faults::byteGap).
  Duration NextByteGap();
  void Log(const std::string& text);

  void HandleByte(char byte, TimePoint now);
  void HandleConsoleByte(char byte, TimePoint now);
  void ExecuteLine(const std::string& line, TimePoint now);
  void ExecuteBootLoader(const std::vector<std::string>& words, TimePoint now);
  void ExecuteMonitor(const std::vector<std::string>& words, TimePoint now);
  void ExecuteAppConsole(const std::vector<std::string>& words, TimePoint now);
  void Interrupt(TimePoint now);

  std::string PromptText(Console console) const;
  std::string BootBanner() const;
  std::string ApplicationBanner(const std::string& firmwareVersion) const;
  std::string InfoReport() const;
  void EnterConsole(Console console, TimePoint now, std::string before = {});
  void Restart(Duration lost, Duration window, TimePoint now, const char* why);
  void Unplug(TimePoint now);

  void StartFlash(TimePoint now);
  void HandleFlashByte(char byte, TimePoint now);
  void TakeRecord(const std::string& line, TimePoint now);
  void FlashError(const std::string& reason, TimePoint now);
  void InstallMainImage(TimePoint now);
  void InstallBootLoaderImage(TimePoint now);
  void ScheduleNeverSilent(TimePoint at);
  void ScheduleCyclePowerReminder(TimePoint at);

  void StartHipotLoad(const std::string& name, TimePoint now);
  void HandleHipotByte(char byte, TimePoint now);
  void HipotLoadError(TimePoint now);
  void StartHipotTransfer(const std::string& name, TimePoint now);
  void StartHipotFlash(TimePoint now);
  void ScheduleEndlessDots(TimePoint at, Duration every);

  Options m_options;
  Identity m_identity;  // as it is now (versions change with upgrades)
  Console m_console = Console::Running;
  TimePoint m_now;
  std::uint64_t m_epoch = 0;
  std::uint64_t m_sequence = 0;
  std::multimap<std::pair<TimePoint, std::uint64_t>, Event> m_events;  // by time, then order of scheduling
  std::deque<OutputChunk> m_output;
  TimePoint m_lineFreeAt;  // when the line has sent everything queued
  std::uint64_t m_received = 0;
  bool m_lineDead = false;
  sim::Transcript m_transcript;
  std::function<void(const std::string&)> m_eventLog;
  std::uint32_t m_garbageIndex = 0;
  std::uint64_t m_byteGapState = 0;

  // Console line editing.
  std::string m_line;
  bool m_lastWasCarriageReturn = false;
  bool m_consoleOnExit = false;  // the monitor's "console": "bye" leads to "ZQ>"

  // Flash.
  std::string m_flashBytes;
  std::string m_record;
  std::uint32_t m_flashRecords = 0;
  bool m_flashHasHeader = false;
  bool m_flashEndRecord = false;
  std::string m_flashVersion;  // from the package header record
  std::string m_flashData;     // data bytes of a boot loader image, for its version text
  std::uint64_t m_flashDataBytes = 0;
  TimePoint m_busyUntil;
  bool m_cableOff = false;
  bool m_bellOnNextRecord = false;
  bool m_finishBootPatchAtPowerUp = false;

  // Hipot.
  std::string m_hipotName;
  std::string m_hipotText;
  bool m_hipotLoadFailed = false;
  std::string m_hipotLoadedName;
  std::uint64_t m_hipotLoadedDigits = 0;
  bool m_hipotTransferred = false;
};

}  // namespace sim
