/*
 * Plays the tester's end of the cable as a state machine on time that the caller hands in; it
 * reads no clock. Receive first runs the events that have fallen due, then gives each byte to the
 * handler of the current m_console state, which collects command lines, records or hexadecimal
 * text and acts on them. Replies go through Send into m_output, and TakeOutput hands them out at
 * the pace of the line. Later replies and state changes wait in m_events until AdvanceTo reaches
 * their time. m_identity carries the versions and the image flag across restarts.
 */
#include "sim/tester.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <utility>

#include "sim/srecord.h"

namespace sim {
namespace {

// As typed on a terminal, ETX is Ctrl-C, BEL is Ctrl-G and the end-of-file byte is Ctrl-Z.
constexpr char kEtx = '\x03';
constexpr char kBel = '\x07';
constexpr char kEndOfFile = '\x1A';
constexpr char kBackspace = '\x08';
constexpr char kDelete = '\x7F';

// 38400 baud: ten bit times (start, eight data, stop) a byte.
constexpr Duration kLineByteTime = std::chrono::microseconds(260);
// A console line longer than this is cut (the tester's line buffer).
constexpr std::size_t kMaxCommandLine = 200;
// An S-record line longer than this cannot be a record (255 bytes of count).
constexpr std::size_t kMaxRecordLine = 520;
// The boot loader programs flash in pages of this many data bytes.
constexpr std::uint64_t kFlashPageBytes = 2048;
// How much of a boot loader image is kept to find its version text in.
constexpr std::size_t kMaxKeptBootLoaderData = 256 * 1024;
// A Hipot image of at least this many digits is reported in 240 dots, a
// smaller one in 120; the flash of a Hipot CPU whose build is above 15 in
// 160 dots, else 80.
constexpr std::uint64_t kLargeHipotImageDigits = 32768;
constexpr int kLargeHipotTransferDots = 240;
constexpr int kSmallHipotTransferDots = 120;
constexpr int kNewHipotFlashDots = 160;
constexpr int kOldHipotFlashDots = 80;
// The build itself must be above this number: build 15 still gets the 80 dots, build 16 gets 160.
constexpr long kNewHipotBuild = 15;
constexpr int kInstallDots = 6;

constexpr const char* kBootPrompt = "boot>";
constexpr const char* kMonitorPrompt = "Mon>";
constexpr const char* kConsolePrompt = "ZQ>";

// Line noise: bytes that are no prompt, no control byte the program acts on
// (NUL, ETX, BEL, XON, XOFF) and no printable text.
constexpr unsigned char kNoise[] = {0xFF, 0xFE, 0xF8, 0x80, 0xC0, 0xE0};

// Splits at any white space, so no word is ever empty; ExecuteAppConsole relies on that when it
// looks at the first character of the last word.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The last number of a dotted version, -1 when there is none.
long LastNumber(const std::string& version) {
  // "1.0.14" gives 14 and a plain "7" gives 7, while "1.0." and an empty text give -1. Text after
  // the digits is ignored, so "1.0.14b" gives 14 too.
  const std::size_t dot = version.rfind('.');
  const std::string last = dot == std::string::npos ? version : version.substr(dot + 1);
  if (last.empty() || !std::isdigit(static_cast<unsigned char>(last[0]))) return -1;
  return std::strtol(last.c_str(), nullptr, 10);
}

// "1.0.14" becomes "1.0.15". A version without a last number comes back unchanged, and whatever
// followed the digits is dropped: "1.0.14b" also becomes "1.0.15".
std::string RaiseLastNumber(const std::string& version) {
  const long last = LastNumber(version);
  if (last < 0) return version;
  const std::size_t dot = version.rfind('.');
  return (dot == std::string::npos ? std::string() : version.substr(0, dot + 1)) + std::to_string(last + 1);
}

// "Version 1.0.14" in the data of a boot loader image, if it has one.
std::string VersionTextIn(const std::string& data) {
  const std::string marker = "Version ";
  // The marker may also stand in front of other text, so the search goes on behind each hit until
  // digits and exactly two dots follow: "Version 1.0" is passed over, "Version 1.0.14" is taken.
  // The dot count is tested first, which makes sure that version[0] exists.
  for (std::size_t at = data.find(marker); at != std::string::npos; at = data.find(marker, at + 1)) {
    std::size_t end = at + marker.size();
    while (end < data.size() && (std::isdigit(static_cast<unsigned char>(data[end])) || data[end] == '.')) ++end;
    const std::string version = data.substr(at + marker.size(), end - at - marker.size());
    if (std::count(version.begin(), version.end(), '.') == 2 && std::isdigit(static_cast<unsigned char>(version[0])))
      return version;
  }
  return {};
}

}  // namespace

const char* ConsoleName(Console console) {
  switch (console) {
    case Console::Running:
      return "running";
    case Console::Monitor:
      return "monitor";
    case Console::AppConsole:
      return "application console";
    case Console::BootLoader:
      return "boot loader";
    case Console::Restarting:
      return "restarting";
    case Console::BootWindow:
      return "boot loader starting";
    case Console::Flashing:
      return "receiving S-records";
    case Console::Installing:
      return "installing";
    case Console::WaitingForReset:
      return "waiting for a reset";
    case Console::WaitingForPower:
      return "waiting for a power cycle";
    case Console::HipotLoading:
      return "loading a Hipot image";
    case Console::HipotBusy:
      return "busy with the Hipot CPU";
    case Console::Unplugged:
      return "unplugged";
    case Console::PoweredOff:
      return "powered off";
  }
  // The switch has no default, so a compiler can warn when a new state has no name here.
  return "?";
}

// m_identity is the tester's own copy of the starting identity: installing and flashing change the
// copy and leave m_options as it was given. Nothing is sent at the start, so a tester that begins
// at a prompt shows it only after some input.
Tester::Tester(Options options, TimePoint start)
    : m_options(std::move(options)),
      m_identity(m_options.identity),
      m_now(start),
      m_lineFreeAt(start),
      m_transcript(m_options.transcriptLimit),
      m_byteGapState(m_options.faults.byteGapSeed),
      m_busyUntil(start) {
  StartConsole console = m_options.start.value_or(StartConsole::Running);
  // Without an image there is no application to run, so this overrules whatever start the options
  // ask for.
  if (!m_identity.imagePresent) console = StartConsole::BootLoader;
  switch (console) {
    case StartConsole::Running:
      m_console = Console::Running;
      break;
    case StartConsole::Monitor:
      m_console = Console::Monitor;
      break;
    case StartConsole::AppConsole:
      m_console = Console::AppConsole;
      break;
    case StartConsole::BootLoader:
      m_console = Console::BootLoader;
      break;
  }
}

// ---------------------------------------------------------------------------
// Time, events and output.

void Tester::AdvanceTo(TimePoint now) {
  // The first event is looked up afresh each time, because an action may schedule another one that
  // is also due by `now`; it then runs in this same call, in its proper order.
  while (!m_events.empty() && m_events.begin()->first.first <= now) {
    auto first = m_events.begin();
    const TimePoint at = first->first.first;
    Event event = std::move(first->second);
    // The event is moved out and erased before it runs, so its action is free to change m_events.
    m_events.erase(first);
    // An event of an earlier epoch belongs to a timeline that was given up; it is dropped without
    // output or action.
    if (event.epoch != m_epoch) continue;
    m_now = std::max(m_now, at);
    // The output goes first, while the old state still holds. When the power goes during an
    // install, the last dot is still sent before the action sets PoweredOff, after which Send
    // drops everything. Both get the event's own time and not `now`, so a late call gives the same
    // timing as many small ones.
    Send(std::move(event.output), at);
    if (event.action) event.action(at);
  }
  m_now = std::max(m_now, now);
}

// Everything that happens later is an event scheduled here. An event that
// leads to output carries that output itself (an action may schedule more
// events, each with its own output), so that NextOutputTime() can tell when
// the next byte comes without running anything ahead of time.
void Tester::Schedule(TimePoint at, std::string output, std::function<void(TimePoint)> action) {
  // The sequence number keeps events of the same time in the order in which they were scheduled
  // and makes each key unique.
  m_events.emplace(std::make_pair(at, m_sequence++), Event{m_epoch, std::move(output), std::move(action)});
}

// Zero means that the line takes no time: a text is then due as a whole at its start.
Duration Tester::ByteTime() const { return m_options.lineRate ? kLineByteTime : Duration::zero(); }

Duration Tester::NextByteGap() {
  // A linear congruential generator: the same seed gives the same gaps.
  m_byteGapState = m_byteGapState * 6364136223846793005ULL + 1442695040888963407ULL;
  // The upper bits are used because the low bits of such a generator repeat after a short period.
  // The result is 1 to 10 tenths, so a byteGap of 50 ms gives pauses from 5 to 50 ms in steps of
  // 5, never none.
  const auto tenths = static_cast<Duration::rep>((m_byteGapState >> 33) % 10 + 1);
  return m_options.faults.byteGap * tenths / 10;
}

// Puts a text on the line behind whatever is still going out. The state counts at the moment of
// sending: text that the tester says while unplugged or without power is lost and is not kept for
// later.
void Tester::Send(std::string text, TimePoint now) {
  if (text.empty() || m_options.faults.silent || m_console == Console::Unplugged || m_console == Console::PoweredOff ||
      m_cableOff) {
    return;
  }
  // Noise comes where the line has been quiet: before the first chunk of a
  // reply, not between its pieces.
  if (m_options.faults.garbage && m_output.empty()) {
    text.insert(text.begin(), static_cast<char>(kNoise[m_garbageIndex++ % std::size(kNoise)]));
  }
  if (m_options.faults.byteGap > Duration::zero()) {
    // One byte at a time: the first as soon as the line is free (so that
    // NextOutputTime() can tell when it comes), each further one after a
    // pause of its own.
    TimePoint start = std::max(now, m_lineFreeAt);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (at > 0) start += ByteTime() + NextByteGap();
      m_output.push_back(OutputChunk{start, text.substr(at, 1), 0});
    }
    m_lineFreeAt = start + ByteTime();
    return;
  }
  // m_lineFreeAt is when the last queued byte has gone out. Two texts of 10 bytes sent at time 0
  // at line rate go out from 0 to 2600 and from 2600 to 5200 microseconds, so replies never
  // overlap.
  const TimePoint start = std::max(now, m_lineFreeAt);
  m_lineFreeAt = start + ByteTime() * static_cast<Duration::rep>(text.size());
  m_output.push_back(OutputChunk{start, std::move(text), 0});
}

// Hands out the bytes that have fully arrived by `now`, after running the events due until then,
// since these may add output. A chunk that is only partly through stays at the front with its
// `taken` count.
std::string Tester::TakeOutput(TimePoint now) {
  AdvanceTo(now);
  // A dead line swallows the output, but the events above still ran: the tester itself works on.
  if (m_lineDead) {
    m_output.clear();
    return {};
  }
  std::string taken;
  const Duration byteTime = ByteTime();
  while (!m_output.empty()) {
    OutputChunk& chunk = m_output.front();
    if (chunk.start > now) break;
    std::size_t due = chunk.bytes.size();
    if (byteTime > Duration::zero()) {
      // A byte counts once its whole time has passed: 1000 microseconds after the start, 1000 /
      // 260 gives 3 bytes.
      due = std::min<std::size_t>(due, static_cast<std::size_t>((now - chunk.start) / byteTime));
    }
    // If `now` is earlier than in the call before, `due` can be below `taken`; the length then
    // comes out as 0 instead of wrapping round, and the next line keeps the higher count.
    taken.append(chunk.bytes, chunk.taken, due - std::min(due, chunk.taken));
    chunk.taken = std::max(chunk.taken, due);
    if (chunk.taken < chunk.bytes.size()) break;
    m_output.pop_front();
  }
  return taken;
}

// Tells a caller how long it may sleep before TakeOutput has something for it. It changes nothing
// and runs no event, so it can only look at the text that waiting events carry.
std::optional<TimePoint> Tester::NextOutputTime() const {
  if (m_options.faults.silent || m_console == Console::Unplugged || m_lineDead || m_cableOff) return std::nullopt;
  // What had left the UART before the power went is still on its way.
  if (m_console == Console::PoweredOff && m_output.empty()) return std::nullopt;
  std::optional<TimePoint> next;
  if (!m_output.empty()) {
    const OutputChunk& chunk = m_output.front();
    // The end of the next byte, in step with TakeOutput: with 3 bytes taken it is 4 * 260 = 1040
    // microseconds after the start, just when the division there gives 4.
    next = chunk.start + ByteTime() * static_cast<Duration::rep>(chunk.taken + 1);
  }
  for (const auto& [key, event] : m_events) {
    if (event.epoch != m_epoch || event.output.empty()) continue;
    const TimePoint at = std::max(key.first, m_lineFreeAt) + ByteTime();
    if (!next || at < *next) next = at;
    // The events are in order of time, so the first live one with output is the earliest and the
    // rest need no look.
    break;
  }
  return next;
}

// Gives the end of erasing or page programming while that lies ahead. It only reports: Receive
// does not look at it and takes bytes at once even during that time.
std::optional<TimePoint> Tester::BusyUntil(TimePoint now) const {
  if (m_busyUntil > now) return m_busyUntil;
  return std::nullopt;
}

void Tester::Log(const std::string& text) {
  if (m_eventLog) m_eventLog(text);
}

// ---------------------------------------------------------------------------
// Input.

void Tester::Receive(std::string_view bytes, TimePoint now) {
  // Events due by now come first, since they may change the state that decides what these bytes
  // mean, for example from Restarting to BootWindow.
  AdvanceTo(now);
  if (m_console == Console::Unplugged || m_lineDead || m_cableOff) return;
  // Each fault strikes after its byte: the bytes before it still arrive.
  const std::uint64_t unplugAfter = m_options.faults.disconnectAfterBytes;
  const std::uint64_t deadAfter = m_options.faults.lineDeadAfterBytes;
  std::size_t taken = 0;
  for (const char byte : bytes) {
    // Checked before each byte against the running total: with a limit of 3 and 5 bytes in one
    // call, 3 are handled, the other 2 are lost and the fault strikes after the loop. A limit of 0
    // switches the fault off.
    if ((unplugAfter != 0 && m_received >= unplugAfter) || (deadAfter != 0 && m_received >= deadAfter)) break;
    ++m_received;
    ++taken;
    HandleByte(byte, now);
  }
  // Only the bytes that arrived are recorded, not those cut off by a fault.
  m_transcript.Add(now, bytes.substr(0, taken));
  if (unplugAfter != 0 && m_received >= unplugAfter) Unplug(now);
  if (deadAfter != 0 && m_received >= deadAfter && !m_lineDead) {
    // The tester goes on with what it had; nothing it says gets out.
    Log("the line goes dead after " + std::to_string(m_received) + " received bytes");
    m_lineDead = true;
    m_output.clear();
  }
}

// Comes from the disconnect fault and is final: input and PowerCycle are ignored from then on.
// SetCableConnected works on a flag of its own and does not bring the tester back from here.
void Tester::Unplug(TimePoint now) {
  if (m_console == Console::Unplugged) return;
  Log("the cable comes off after " + std::to_string(m_received) + " received bytes");
  CancelTimeline();
  m_output.clear();
  m_lineFreeAt = now;
  m_console = Console::Unplugged;
}

// Pulls or plugs the cable without touching the tester's state. Its events go on meanwhile and may
// change the console, but what they would say is dropped by Send, so after plugging in again the
// other side may meet a different prompt or none.
void Tester::SetCableConnected(bool connected, TimePoint now) {
  AdvanceTo(now);
  if (m_cableOff == !connected) return;
  Log(connected ? "the cable is plugged in again" : "the cable is unplugged");
  m_cableOff = !connected;
  m_lineFreeAt = std::max(m_lineFreeAt, now);
}

// Works from any state but Unplugged and is the way out of PoweredOff and WaitingForPower. During
// a flash or an install it leaves no image, because StartFlash has already cleared imagePresent.
void Tester::PowerCycle(TimePoint now) {
  AdvanceTo(now);
  if (m_console == Console::Unplugged) return;
  Log("power cycle");
  m_output.clear();  // what had not left the UART is lost with the power
  m_lineFreeAt = now;
  m_busyUntil = now;
  Restart(m_options.timing.powerLost, m_options.timing.powerWindow, now, "power cycle");
}

// Decides by state alone what a byte means; the same ETX stops the boot loader, abandons a line,
// ends a flash or is lost.
void Tester::HandleByte(char byte, TimePoint now) {
  switch (m_console) {
    case Console::Unplugged:
    case Console::PoweredOff:
    case Console::Restarting:
    case Console::Installing:
    case Console::HipotBusy:
    case Console::WaitingForPower:
      return;  // input is lost, or the tester is busy and ignores it
    case Console::BootWindow:
      // Other bytes do not stop the boot loader and are not kept. With the neverBootPrompt fault
      // ETX is ignored too, so the scheduled end of the window comes as if nobody had typed.
      if (byte == kEtx && !m_options.faults.neverBootPrompt) {
        // Restart has already scheduled the end of the window. That event must be given up first,
        // or the application would come up later and take the console away from the stopped boot
        // loader.
        CancelTimeline();
        Log("boot loader stopped by ETX");
        if (m_options.faults.bootPromptDelay > Duration::zero()) {
          // A slow boot loader: it has stopped, but takes input (and shows
          // its prompt) only a while later.
          m_console = Console::Restarting;
          Schedule(now + m_options.faults.bootPromptDelay, "\r\n" + PromptText(Console::BootLoader), [this](TimePoint) {
            m_console = Console::BootLoader;
            m_line.clear();
          });
        } else {
          EnterConsole(Console::BootLoader, now, "\r\n");
        }
      }
      return;
    case Console::Flashing:
      HandleFlashByte(byte, now);
      return;
    case Console::HipotLoading:
      if (byte == kEtx) {
        Interrupt(now);
      } else {
        HandleHipotByte(byte, now);
      }
      return;
    case Console::WaitingForReset:
      // Only "reset" does anything; nothing is echoed.
      if (byte == '\r' || byte == '\n') {
        // The whole line must be this one word: spaces around it do no harm, but "reset now" is
        // not a reset. The line is emptied either way, so a wrong one does not spoil the next try.
        const bool reset = Words(m_line) == std::vector<std::string>{"reset"};
        m_line.clear();
        if (reset) Restart(m_options.timing.resetLost, m_options.timing.resetWindow, now, "reset");
      } else if (byte >= 0x20 && byte < 0x7F && m_line.size() < kMaxCommandLine) {
        m_line += byte;
      }
      return;
    case Console::Running:
      if (byte == kEtx) Interrupt(now);
      return;
    case Console::Monitor:
    case Console::AppConsole:
    case Console::BootLoader:
      if (byte == kEtx) {
        Interrupt(now);
      } else {
        HandleConsoleByte(byte, now);
      }
      return;
  }
}

// ETX: the running application and its console drop to the monitor; at a
// prompt it abandons the line.
void Tester::Interrupt(TimePoint now) {
  // A line feed after ETX is then a line end of its own and not the second half of an earlier
  // carriage return.
  m_lastWasCarriageReturn = false;
  if (m_console == Console::Running) {
    Log("ETX: monitor");
    EnterConsole(Console::Monitor, now, "\r\n");
  } else if (m_console == Console::BootLoader) {
    // The boot loader has no monitor to fall back to, so it stays and shows its prompt again.
    EnterConsole(Console::BootLoader, now, "^C\r\n");
  } else {
    // Covers the application console, a Hipot load under way and the monitor itself. A load broken
    // off here leaves the last completely loaded file in place.
    if (m_console != Console::Monitor) Log("ETX: monitor");
    EnterConsole(Console::Monitor, now, "^C\r\n");
  }
}

// A console as a terminal shows it: typed characters are echoed, backspace
// rubs out, a carriage return or a line feed ends the line (a line feed
// right after a carriage return belongs to it).
void Tester::HandleConsoleByte(char byte, TimePoint now) {
  if (byte == '\r' || byte == '\n') {
    // Carriage return and line feed together end one line. The flag is cleared as it is used, so a
    // second line feed ends an empty line and brings another prompt.
    if (byte == '\n' && m_lastWasCarriageReturn) {
      m_lastWasCarriageReturn = false;
      return;
    }
    m_lastWasCarriageReturn = byte == '\r';
    const std::string line = std::move(m_line);
    // A moved-from string may hold anything, so it is emptied explicitly.
    m_line.clear();
    // The line end is echoed before the command runs, so it always stands in front of the reply.
    Send("\r\n", now);
    ExecuteLine(line, now);
    return;
  }
  m_lastWasCarriageReturn = false;
  if (byte == kBackspace || byte == kDelete) {
    // On an empty line nothing is echoed, otherwise the terminal would rub out the prompt.
    if (!m_line.empty()) {
      m_line.pop_back();
      Send("\b \b", now);
    }
  } else if (byte >= 0x20 && byte < 0x7F && m_line.size() < kMaxCommandLine) {
    m_line += byte;
    Send(std::string(1, byte), now);
  }
}

// The state is still the one in which the line was typed; the command itself may change it.
void Tester::ExecuteLine(const std::string& line, TimePoint now) {
  const std::vector<std::string> words = Words(line);
  switch (m_console) {
    case Console::BootLoader:
      ExecuteBootLoader(words, now);
      break;
    case Console::Monitor:
      ExecuteMonitor(words, now);
      break;
    case Console::AppConsole:
      ExecuteAppConsole(words, now);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The three consoles.

std::string Tester::PromptText(Console console) const {
  std::string prompt;
  if (console == Console::BootLoader) {
    // The empty text also skips the NUL below, so the boot loader sends no trace of a prompt
    // although it takes commands.
    if (m_options.faults.neverBootPrompt) return {};
    prompt = kBootPrompt;
  } else if (console == Console::Monitor) {
    prompt = kMonitorPrompt;
  } else if (console == Console::AppConsole) {
    prompt = kConsolePrompt;
  }
  if (m_options.faults.nulAfterPrompt && !prompt.empty()) prompt.push_back('\0');
  return prompt;
}

// Text and prompt go out in one Send, so a noise byte can only come in front of both. The
// half-typed line is dropped, and the state is set first because Send looks at it.
void Tester::EnterConsole(Console console, TimePoint now, std::string before) {
  m_console = console;
  m_line.clear();
  Send(before + PromptText(console), now);
}

std::string Tester::BootBanner() const {
  return "\r\nZQ Series Boot Loader Version " + m_identity.bootLoaderVersion + "\r\n";
}

// No "Version " here: the program reads the boot loader's build from the
// first "Version " of a reply, and this banner may share a reply with it.
std::string Tester::ApplicationBanner(const std::string& firmwareVersion) const {
  return "ZQ Series Tester, firmware " + firmwareVersion + "\r\n";
}

// Built from m_identity at each call, so a version installed a moment ago shows at once.
std::string Tester::InfoReport() const {
  return "FW_VERSION=" + m_identity.firmwareVersion + "\r\n" + "BUILD_DATE=" + m_identity.buildDate + "\r\n" +
         "SERIAL_NUMBER=" + m_identity.serialNumber + "\r\n" + "UI_VERSION=" + m_identity.uiVersion + "\r\n" +
         "HIPOT_VERSION=" + m_identity.hipotVersion + "\r\n";
}

// Only the first word counts here and in the monitor; "exit now" is the same as "exit". Each
// command either shows the prompt again or leads to another state.
void Tester::ExecuteBootLoader(const std::vector<std::string>& words, TimePoint now) {
  const std::string command = words.empty() ? std::string() : words[0];
  if (command.empty()) {
    EnterConsole(Console::BootLoader, now);
  } else if (command == "exit") {
    // Restart does not clear the output queue, so this text still reaches the other side, unlike
    // text overtaken by a power cycle.
    Send("Starting application\r\n", now);
    Restart(m_options.timing.exitLost, m_options.timing.exitWindow, now, "exit");
  } else if (command == "reset") {
    Restart(m_options.timing.resetLost, m_options.timing.resetWindow, now, "reset");
  } else if (command == "flash") {
    StartFlash(now);
  } else if (command == "version") {
    EnterConsole(Console::BootLoader, now, BootBanner());
  } else if (command == "help" || command == "?") {
    EnterConsole(Console::BootLoader, now,
                 "flash    take an S-record image (end with 0x1A for a boot loader image)\r\n"
                 "exit     start the application\r\n"
                 "reset    restart\r\n"
                 "version  show the boot loader version\r\n");
  } else {
    EnterConsole(Console::BootLoader, now, "Unknown command\r\n");
  }
}

void Tester::ExecuteMonitor(const std::vector<std::string>& words, TimePoint now) {
  const std::string command = words.empty() ? std::string() : words[0];
  if (command.empty()) {
    EnterConsole(Console::Monitor, now);
  } else if (command == "info") {
    EnterConsole(Console::Monitor, now, InfoReport());
  } else if (command == "console") {
    // Only notes the wish; the monitor stays until "bye". ETX does not take the wish back, a
    // restart does.
    m_consoleOnExit = true;
    EnterConsole(Console::Monitor, now, "Application console on bye; leave it with exit\r\n");
  } else if (command == "bye") {
    const bool toConsole = m_consoleOnExit;
    // The wish holds for one "bye"; the next one leads to the running application again.
    m_consoleOnExit = false;
    if (toConsole) {
      Log("monitor left for the application console");
      EnterConsole(Console::AppConsole, now);
    } else {
      Log("monitor left; application running");
      // The running application has no prompt, so after the echoed line end there is silence, and
      // only ETX gets an answer.
      m_console = Console::Running;
    }
  } else if (command == "reset") {
    Restart(m_options.timing.resetLost, m_options.timing.resetWindow, now, "reset");
  } else if (command == "version") {
    EnterConsole(Console::Monitor, now, ApplicationBanner(m_identity.firmwareVersion));
  } else if (command == "help" || command == "?") {
    EnterConsole(Console::Monitor, now,
                 "info     show the tester's information report\r\n"
                 "console  go to the application console on bye\r\n"
                 "bye      leave the monitor\r\n"
                 "reset    restart into the boot loader\r\n"
                 "version  show the firmware version\r\n");
  } else {
    EnterConsole(Console::Monitor, now, "Unknown command\r\n");
  }
}

void Tester::ExecuteAppConsole(const std::vector<std::string>& words, TimePoint now) {
  const std::string command = words.empty() ? std::string() : words[0];
  if (command.empty()) {
    EnterConsole(Console::AppConsole, now);
  } else if (command == "exit") {
    Log("application console left; application running");
    m_console = Console::Running;
  } else if (command == "info") {
    EnterConsole(Console::AppConsole, now, InfoReport());
  } else if (command == "reset") {
    Restart(m_options.timing.resetLost, m_options.timing.resetWindow, now, "reset");
  } else if (command == "load" && words.size() >= 2 && words.back()[0] != '-') {
    StartHipotLoad(words.back(), now);
  } else if (command == "hipot" && words.size() == 4 && words[1] == "xfer" && words[3] == "status") {
    StartHipotTransfer(words[2], now);
  } else if (command == "hipot" && words.size() == 3 && words[1] == "flash" && words[2] == "status") {
    StartHipotFlash(now);
  } else if (command == "help" || command == "?") {
    EnterConsole(Console::AppConsole, now,
                 "load -b -f NAME           take a file as hexadecimal text, ended by BEL (Ctrl-G)\r\n"
                 "hipot xfer NAME status    copy a loaded file to the Hipot CPU\r\n"
                 "hipot flash status        flash the Hipot CPU\r\n"
                 "info                      show the tester's information report\r\n"
                 "exit                      leave the console\r\n"
                 "reset                     restart into the boot loader\r\n");
  } else {
    EnterConsole(Console::AppConsole, now, "Unknown command\r\n");
  }
}

// A restart of the tester: its input is lost until the boot loader has
// started and printed its greeting; ETX then stops it at "boot>" until the
// window closes; after that the application comes up at "Mon>" (or, without
// an image, the boot loader says so and stays).
void Tester::Restart(Duration lost, Duration window, TimePoint now, const char* why) {
  // Nothing planned before the restart may happen after it, neither dots nor reminders nor an
  // earlier window.
  CancelTimeline();
  Log(std::string("restart (") + why + ")");
  m_console = Console::Restarting;
  m_line.clear();
  m_lastWasCarriageReturn = false;
  m_consoleOnExit = false;
  // Set only while the tester waits for power. It ignores input in that state, so "reset" cannot
  // lead here and only PowerCycle can.
  if (m_finishBootPatchAtPowerUp) {
    // The new boot loader finishes its own update and then needs a reset.
    m_finishBootPatchAtPowerUp = false;
    Schedule(now + lost, BootBanner() + "Boot Update Patch: complete\r\nPlease Reset\r\n",
             [this](TimePoint) { m_console = Console::WaitingForReset; });
    // No window and no application start are planned, so the tester stays silent until it gets
    // "reset" or another power cycle.
    return;
  }
  // Both times count from the restart itself, so `window` includes `lost`: with 2 s and 5 s, ETX
  // works for the 3 s in between.
  Schedule(now + lost, BootBanner(), [this](TimePoint) { m_console = Console::BootWindow; });
  // The image flag is read now, when the restart begins, and settles what comes at the end of the
  // window.
  if (m_identity.imagePresent) {
    Schedule(now + window, ApplicationBanner(m_identity.firmwareVersion) + PromptText(Console::Monitor),
             [this](TimePoint) {
               Log("application up");
               m_console = Console::Monitor;
             });
  } else {
    Schedule(now + window, "No image present\r\n" + PromptText(Console::BootLoader), [this](TimePoint) {
      Log("no image: boot loader stays");
      m_console = Console::BootLoader;
    });
  }
}

// ---------------------------------------------------------------------------
// Flash: S-record reception in the boot loader.

void Tester::StartFlash(TimePoint now) {
  Log("flash: erasing");
  m_console = Console::Flashing;
  // Cleared as soon as erasing begins. Only a successful InstallMainImage sets it again, so an
  // error, ETX, a power failure or even a boot loader image leaves the tester without an
  // application.
  m_identity.imagePresent = false;
  m_flashBytes.clear();
  m_record.clear();
  m_flashRecords = 0;
  m_flashHasHeader = false;
  m_flashEndRecord = false;
  m_flashVersion.clear();
  m_flashData.clear();
  m_flashDataBytes = 0;
  m_busyUntil = now + m_options.timing.erase;
  Send("Erasing flash\r\n", now);
  // Comes when erasing ends. Bytes that arrive earlier are not lost; they are already taken as
  // records.
  Schedule(m_busyUntil, "Ready for S-records\r\n");
}

// Collects a record up to its carriage return. Nothing is echoed here byte by byte; TakeRecord may
// send the whole line back.
void Tester::HandleFlashByte(char byte, TimePoint now) {
  m_flashBytes.push_back(byte);
  if (byte == '\r') {
    const std::string record = std::move(m_record);
    m_record.clear();
    TakeRecord(record, now);
  } else if (byte == '\n') {
    // Line feeds are not part of the records.
  } else if (byte == kEndOfFile) {
    // A boot loader image is known by the missing header record, and its end record alone does not
    // start the install. An end-of-file byte without any end record means a cut-off image and is
    // an error.
    if (m_flashEndRecord && !m_flashHasHeader) {
      InstallBootLoaderImage(now);
    } else if (!m_flashEndRecord) {
      FlashError("end of file before the end record", now);
    }
  } else if (byte == kEtx) {
    // Also withdraws the "Ready for S-records" line if erasing has not finished yet.
    CancelTimeline();
    Log("flash: stopped by ETX");
    m_busyUntil = now;
    EnterConsole(Console::BootLoader, now, "^C\r\nFlash stopped\r\n");
  } else {
    m_record.push_back(byte);
    // The longest possible record has 2 + 2 + 255 * 2 = 514 characters. Without this limit, input
    // that never brings a carriage return would grow m_record for ever.
    if (m_record.size() > kMaxRecordLine) FlashError("record too long", now);
  }
}

void Tester::TakeRecord(const std::string& line, TimePoint now) {
  // Empty lines are not counted, so record numbers in faults and messages are those of real lines.
  if (line.empty()) return;
  // Counted before any check, so the first record is number 1 and an error names the very record
  // that failed. A fault set to record 0 never matches.
  ++m_flashRecords;
  if (m_options.echoRecords) Send(line + "\r\n", now);
  // The record is refused whatever it holds. The flag for the next record is cleared as it is
  // read, so it strikes once; if one of the faults before it applies, it is not read and stays
  // set.
  if (m_options.faults.bellAtRecord == m_flashRecords ||
      (!m_flashHasHeader && m_options.faults.bootBellAtRecord == m_flashRecords) ||
      std::exchange(m_bellOnNextRecord, false)) {
    FlashError("checksum error", now);
    return;
  }
  // Strikes only once the header has been seen, so a boot loader image gets through. The record is
  // lost, and the restart finds no image.
  if (m_flashHasHeader && m_options.faults.powerBlipAtRecord == m_flashRecords) {
    Log("the power fails for a moment");
    PowerCycle(now);
    return;
  }
  std::string error;
  const std::optional<srecord::Record> record = srecord::Parse(line, error);
  if (!record) {
    FlashError(error, now);
    return;
  }
  switch (record->type) {
    case '0':
      // The package header: version (major, minor, two-byte build) and
      // serial-number mask. Only the first one names the version.
      if (record->count == 0x12 && record->data.size() == 15 && !m_flashHasHeader) {
        // The bytes 1, 4, 0, 23 give "1.4.23"; a build above 255 uses both of its bytes, so 1, 44
        // at the end gives 256 + 44 = 300.
        const auto& data = record->data;
        m_flashVersion =
            std::to_string(data[0]) + "." + std::to_string(data[1]) + "." + std::to_string(data[2] << 8 | data[3]);
        m_flashHasHeader = true;
      }
      break;
    case '1':
    case '2':
    case '3': {
      const std::uint64_t pagesBefore = m_flashDataBytes / kFlashPageBytes;
      m_flashDataBytes += record->data.size();
      // Programming takes time only when a page fills up: 2040 bytes plus a record of 16 make
      // 2056, which moves from page 0 to page 1. A record holds far less than 2048 bytes, so it
      // can finish one page at most.
      if (m_flashDataBytes / kFlashPageBytes != pagesBefore) {
        // Added behind work still going on, so pages filled during the erase wait for it and their
        // times add up.
        m_busyUntil = std::max(m_busyUntil, now) + m_options.timing.pageProgram;
      }
      // Kept only to look for the version text later, and only while no header has shown this to
      // be a main image.
      if (!m_flashHasHeader && m_flashData.size() < kMaxKeptBootLoaderData) {
        m_flashData.append(record->data.begin(), record->data.end());
      }
      break;
    }
    case '7':
    case '8':
    case '9':
      m_flashEndRecord = true;
      // A main image ends here; a boot loader image ends with its
      // end-of-file byte.
      if (m_flashHasHeader) InstallMainImage(now);
      break;
    default:
      // Other record types that Parse accepts are checked and counted but change nothing.
      break;
  }
}

// The boot loader's error signal: the bell, a line end and its prompt. The
// flash was erased, so the tester holds no image now.
void Tester::FlashError(const std::string& reason, TimePoint now) {
  // The "Ready for S-records" line may still be waiting and must not come after the error.
  CancelTimeline();
  Log("flash: record " + std::to_string(m_flashRecords) + ": " + reason);
  // The work is given up, so the tester no longer reports itself busy. Whatever is still to come
  // of the image is now read as typed command lines.
  m_busyUntil = now;
  m_record.clear();
  m_lastWasCarriageReturn = false;
  EnterConsole(Console::BootLoader, now,
               "\r\nRecord " + std::to_string(m_flashRecords) + ": " + reason + kBel + "\r\n");
}

// Plans the whole install at once as events: dots, then the result. Input is ignored in
// Installing, so only a power cycle can break in.
void Tester::InstallMainImage(TimePoint now) {
  CancelTimeline();
  m_console = Console::Installing;
  const std::string version = m_flashVersion;
  Log("flash: main image " + version + " received (" + std::to_string(m_flashRecords) + " records), installing");
  const Duration install = m_options.timing.install;
  Send("\r\nImage received, " + std::to_string(m_flashRecords) + " records\r\nProgramming", now);
  if (m_options.faults.powerLostInInstall) {
    // One dot gets out, then the tester is dead until PowerCycle. The image flag stays cleared, so
    // the boot loader will find no image.
    Schedule(now + install / (kInstallDots + 1), ".", [this](TimePoint) {
      Log("the power goes during the install");
      CancelTimeline();
      m_console = Console::PoweredOff;
    });
    return;
  }
  // Six dots cut the time into seven equal parts: with an install time of 7 s they come at 1 to 6
  // s and the result at 7 s.
  for (int dot = 1; dot <= kInstallDots; ++dot) Schedule(now + install * dot / (kInstallDots + 1), ".");
  if (m_options.faults.installFails) {
    Schedule(now + install, "\r\nVerify failed\r\nNo image present\r\n" + PromptText(Console::BootLoader),
             [this](TimePoint) {
               Log("main image failed to verify; no image");
               m_console = Console::BootLoader;
             });
    return;
  }
  Schedule(now + install, "\r\nVerify OK\r\n" + ApplicationBanner(version) + PromptText(Console::Monitor),
           [this, version](TimePoint at) {
             Log("main image installed; application " + version + " up");
             // The identity changes only now that the install has succeeded; until then a restart
             // finds the old version text and no image.
             m_identity.firmwareVersion = version;
             m_identity.imagePresent = true;
             m_console = Console::Monitor;
             if (m_options.faults.neverSilent) ScheduleNeverSilent(at + m_options.timing.neverSilentRepeat);
           });
}

// Each dot plans the next from its own time and not from the caller's, so the beat does not drift
// when AdvanceTo jumps ahead. The repeat time must be above zero, or AdvanceTo would find a
// further dot due for ever. The dots end when the timeline is cancelled, for example by a restart.
void Tester::ScheduleNeverSilent(TimePoint at) {
  Schedule(at, ".", [this](TimePoint fired) { ScheduleNeverSilent(fired + m_options.timing.neverSilentRepeat); });
}

void Tester::InstallBootLoaderImage(TimePoint now) {
  CancelTimeline();
  m_console = Console::Installing;
  // A version given in the options comes first, then the one found in the image data, then a fixed
  // one, so there is always a version to report.
  std::string version = m_identity.newBootLoaderVersion;
  if (version.empty()) version = VersionTextIn(m_flashData);
  if (version.empty()) version = "1.0.14";
  Log("flash: boot loader image " + version + " received, patching");
  const Duration patch = m_options.timing.bootPatch;
  Send("\r\nBoot loader image received\r\n", now);
  // With a patch time of 4 s the three messages come at 1, 2 and 3 s and the final one at 4 s.
  Schedule(now + patch / 4, "Boot Update Patch: erasing boot block\r\n");
  Schedule(now + patch / 2, "Boot Update Patch: writing boot block\r\n");
  Schedule(now + patch * 3 / 4, "Boot Update Patch: verifying\r\n");
  if (m_identity.bootUpdateNeedsPowerCycle) {
    Schedule(now + patch, "Please cycle power\r\n", [this, version](TimePoint at) {
      Log("boot loader " + version + " written; waiting for a power cycle");
      m_identity.bootLoaderVersion = version;
      m_console = Console::WaitingForPower;
      // Makes the next Restart finish the update and ask for a reset instead of opening the usual
      // window.
      m_finishBootPatchAtPowerUp = true;
      ScheduleCyclePowerReminder(at + m_options.timing.cyclePowerRepeat);
    });
  } else {
    // Here the new boot loader is complete at once and only "reset" or a power cycle leads on. The
    // main image is gone since the flash began, so the boot loader will stay at its prompt.
    Schedule(now + patch, "Boot Update Patch: done\r\nPlease Reset\r\n", [this, version](TimePoint) {
      Log("boot loader " + version + " installed; waiting for a reset");
      m_identity.bootLoaderVersion = version;
      m_console = Console::WaitingForReset;
    });
  }
}

// Repeats like ScheduleNeverSilent, with the same need for a time above zero, until the power
// cycle cancels the timeline.
void Tester::ScheduleCyclePowerReminder(TimePoint at) {
  Schedule(at, "Please cycle power\r\n",
           [this](TimePoint fired) { ScheduleCyclePowerReminder(fired + m_options.timing.cyclePowerRepeat); });
}

// ---------------------------------------------------------------------------
// Hipot: load a file as hexadecimal text, copy it to the Hipot CPU, flash.

void Tester::StartHipotLoad(const std::string& name, TimePoint now) {
  Log("hipot: loading " + name);
  m_console = Console::HipotLoading;
  m_hipotName = name;
  // Only the text being received is cleared. A file loaded before stays ready for "hipot xfer"
  // until a new load has ended well.
  m_hipotText.clear();
  m_hipotLoadFailed = false;
  Send("Loading " + name + "\r\n", now);
}

// Takes the text without echo and without decoding it; only the digits are kept and counted. BEL
// ends the file, while line ends and spaces between digits mean nothing.
void Tester::HandleHipotByte(char byte, TimePoint now) {
  if (m_hipotLoadFailed) {
    // After a failure the rest of the text is dropped up to its end.
    if (byte == kBel || byte == '\r' || byte == '\n') m_console = Console::AppConsole;
    return;
  }
  if (std::isxdigit(static_cast<unsigned char>(byte))) {
    m_hipotText.push_back(byte);
    // Counts digits from 1, so a value of 5 fails the load on its fifth digit; 0 switches the
    // fault off.
    if (m_options.faults.hipotLoadErrorAt != 0 && m_hipotText.size() == m_options.faults.hipotLoadErrorAt) {
      HipotLoadError(now);
    }
  } else if (byte == kBel) {
    // Two digits make a byte, so an odd number means that one was lost. The text has ended here,
    // so the console returns at once.
    if (m_hipotText.size() % 2 != 0) {
      m_hipotLoadFailed = true;
      m_console = Console::AppConsole;
      Send("\r\n11: odd number of digits\r\n" + PromptText(Console::AppConsole), now);
      return;
    }
    m_hipotLoadedName = m_hipotName;
    m_hipotLoadedDigits = m_hipotText.size();
    // An earlier copy on the Hipot CPU no longer counts, so the new file must be copied before it
    // can be flashed.
    m_hipotTransferred = false;
    Log("hipot: " + m_hipotName + " loaded, " + std::to_string(m_hipotLoadedDigits / 2) + " bytes");
    EnterConsole(Console::AppConsole, now,
                 "\r\n" + m_hipotName + ": " + std::to_string(m_hipotLoadedDigits / 2) + " bytes loaded\r\n");
  } else if (byte != '\r' && byte != '\n' && byte != ' ') {
    HipotLoadError(now);
  }
}

void Tester::HipotLoadError(TimePoint now) {
  Log("hipot: load failed at digit " + std::to_string(m_hipotText.size()));
  // The state stays HipotLoading although the prompt is sent: the rest of the text is still coming
  // and would otherwise run as commands. The next BEL or line end brings the console back.
  m_hipotLoadFailed = true;
  Send("\r\n11: load failed at digit " + std::to_string(m_hipotText.size()) + "\r\n" + PromptText(Console::AppConsole),
       now);
}

void Tester::StartHipotTransfer(const std::string& name, TimePoint now) {
  // An empty version stands for a tester without a Hipot CPU.
  if (m_identity.hipotVersion.empty()) {
    EnterConsole(Console::AppConsole, now, "No Hipot CPU\r\n");
    return;
  }
  // The name must be exactly the one given to "load", and a load without a single digit counts as
  // no file.
  if (name != m_hipotLoadedName || m_hipotLoadedDigits == 0) {
    EnterConsole(Console::AppConsole, now, "File not found: " + name + "\r\n");
    return;
  }
  Log("hipot: copying " + name + " to the Hipot CPU");
  CancelTimeline();
  m_console = Console::HipotBusy;
  // The limit is in digits: 32768 digits, that is 16384 bytes, already get 240 dots; two digits
  // fewer get 120.
  const int dots = m_hipotLoadedDigits >= kLargeHipotImageDigits ? kLargeHipotTransferDots : kSmallHipotTransferDots;
  const Duration transfer = m_options.timing.hipotTransfer;
  Send("Copying to the Hipot CPU\r\n", now);
  if (m_options.faults.hipotEndlessDots) {
    // The dots keep the pace of a normal transfer, but neither a result nor a prompt follows.
    // Input is ignored too, so only a power cycle ends them.
    ScheduleEndlessDots(now + transfer / (dots + 1), transfer / (dots + 1));
    return;
  }
  for (int dot = 1; dot <= dots; ++dot) {
    const TimePoint at = now + transfer * dot / (dots + 1);
    // The crash takes the place of the middle dot: of 240 dots 119 are sent and then the monitor
    // appears. Returning here leaves the other dots and the result unplanned.
    if (m_options.faults.hipotCrash && dot == dots / 2) {
      Schedule(at, "\r\nHipot CPU not responding: exception 0x0E\r\n" + PromptText(Console::Monitor),
               [this](TimePoint) {
                 Log("hipot: crashed to the monitor");
                 m_console = Console::Monitor;
               });
      return;
    }
    Schedule(at, ".");
  }
  if (m_options.faults.hipotNoSuccess) {
    Schedule(now + transfer, "\r\nTransfer timed out\r\n" + PromptText(Console::AppConsole), [this](TimePoint) {
      Log("hipot: transfer timed out");
      m_console = Console::AppConsole;
    });
    return;
  }
  Schedule(now + transfer, "\r\nTransfer successful\r\n" + PromptText(Console::AppConsole), [this](TimePoint) {
    Log("hipot: transfer successful");
    // Set only on success, and StartHipotFlash asks for it.
    m_hipotTransferred = true;
    m_console = Console::AppConsole;
  });
}

// The pace travels along in each event, since it depends on the dot count of this transfer. It
// must be above zero for the same reason as in ScheduleNeverSilent.
void Tester::ScheduleEndlessDots(TimePoint at, Duration every) {
  Schedule(at, ".", [this, every](TimePoint fired) { ScheduleEndlessDots(fired + every, every); });
}

void Tester::StartHipotFlash(TimePoint now) {
  if (!m_hipotTransferred) {
    EnterConsole(Console::AppConsole, now, "Nothing to flash\r\n");
    return;
  }
  CancelTimeline();
  m_console = Console::HipotBusy;
  // The version now on the Hipot CPU decides, not the one about to be flashed: "2.0.16" gives 160
  // dots, "2.0.15" and a version without a last number give 80.
  const int dots = LastNumber(m_identity.hipotVersion) > kNewHipotBuild ? kNewHipotFlashDots : kOldHipotFlashDots;
  std::string version = m_identity.newHipotVersion;
  // Without a given version the build goes up by one, so the other side can see that something
  // changed.
  if (version.empty()) version = RaiseLastNumber(m_identity.hipotVersion);
  Log("hipot: flashing");
  const Duration flash = m_options.timing.hipotFlash;
  Send("Flashing the Hipot CPU\r\n", now);
  for (int dot = 1; dot <= dots; ++dot) Schedule(now + flash * dot / (dots + 1), ".");
  Schedule(now + flash, "\r\nHipot flash complete\r\n" + PromptText(Console::AppConsole), [this, version](TimePoint) {
    Log("hipot: flashed, version " + version);
    m_identity.hipotVersion = version;
    // A second flash needs a new copy first. The loaded file is still there, so "hipot xfer" works
    // again without another load.
    m_hipotTransferred = false;
    m_console = Console::AppConsole;
  });
}

// ---------------------------------------------------------------------------

TesterState Tester::State() const {
  // A copy as of the last time the tester was given; events that have fallen due since then are
  // not run for it.
  TesterState state;
  state.console = m_console;
  state.firmwareVersion = m_identity.firmwareVersion;
  state.bootLoaderVersion = m_identity.bootLoaderVersion;
  state.hipotVersion = m_identity.hipotVersion;
  state.imagePresent = m_identity.imagePresent;
  state.flashRecords = m_flashRecords;
  state.hipotDigits = m_hipotLoadedDigits;
  return state;
}

}  // namespace sim
