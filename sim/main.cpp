// zq-tester-sim: a simulated ZQ tester on a pseudo-terminal (or a serial
// device). The first line of standard output is the path to open; messages
// go to standard error.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/line_simulator.h"
#include "sim/options.h"

namespace {

using sim::Duration;
using sim::Options;

// Exit status for a bad command line, apart from the 1 that main returns when the line cannot be
// started or the transcript cannot be written.
constexpr int kExitUsage = 64;
// Bounds how late main notices that the simulated cable came off. A signal ends the wait at once.
constexpr std::chrono::milliseconds kSignalPoll{200};

// Printed as it stands by --help. An option added here also needs an entry in both tables of
// Parse, takesValue and apply; the defaults quoted are plain text and do not follow the values in
// the code.
const char* const kUsage = R"(Usage: zq-tester-sim [OPTION]...
A simulated ZQ Series tester at the far end of a serial line. It creates a
pseudo-terminal and prints the path of its slave side as the first line of
standard output; the upgrade wizard (or a terminal program such as picocom or
screen) opens that path as its serial port. Ctrl-C or SIGTERM ends it; SIGUSR1
cycles the tester's power.

The tester has a boot loader ("boot>"), a monitor ("Mon>") and an application
console ("ZQ>"). It starts with its application running and the line quiet:
press Ctrl-C (ETX) for the monitor, then "help". A tester without a firmware
image starts in its boot loader.

Line:
  --device PATH            run on this serial device (raw 38400 8N1) instead
                           of a new pseudo-terminal
  --fd N                   run on the line open as descriptor N, taken as it
                           is (e.g. the master side of a pseudo-terminal made
                           for a test); the first line is then the path of
                           its other side when it is a pseudo-terminal
  --line-rate              emulate the 38400-baud line: input taken at exactly
                           3840 bytes a second, output at 260 us a byte, XOFF
                           while the tester is busy (erasing, programming)
  --transcript FILE        at exit, write every received byte with its time
                           (seconds since start, C escapes) to FILE
  --verbose                report what the tester does on standard error

Tester:
  --profile NAME           start from a prepared tester (default: demo)
  --list-profiles          list the prepared testers and end
  --app-version VERSION    firmware version (FW_VERSION), default 2.20.300
  --build-date TEXT        BUILD_DATE, default 2019-06-12
  --serial TEXT            SERIAL_NUMBER, default ZQ0012345
  --ui-version VERSION     UI_VERSION, default 1.4.7
  --hipot VERSION          the Hipot CPU's version; "none" for no Hipot CPU
                           (the default)
  --boot-version VERSION   boot loader version, default 1.0.12
  --no-image               the tester holds no firmware image
  --start CONSOLE          running (default), monitor, console or boot
  --new-boot-version V     boot loader version after a boot loader update
                           (default: "Version x.y.z" found in the image, else
                           1.0.14)
  --new-hipot-version V    Hipot version after a Hipot flash (default: the old
                           one with its last number raised by one)
  --cycle-power            a boot loader update ends with "Please cycle power"
                           until the power is cycled (SIGUSR1)
  --echo-records           echo every S-record line while flashing

Faults:
  --bell-at-record N       ring the bell (error) at the N-th S-record line
  --never-silent           keep printing after the main image has installed
  --silent                 answer nothing at all
  --never-boot-prompt      ETX never stops the boot loader; no "boot>"
  --disconnect-after N     the cable comes off after N received bytes
  --hipot-crash            drop to "Mon>" halfway through the Hipot transfer
  --hipot-no-success       the Hipot transfer never says "successful"
  --hipot-load-error-at N  answer "11:" when the N-th hexadecimal digit of a
                           Hipot load arrives
  --garbage                a byte of line noise before every reply
  --nul-after-prompt       a NUL byte after every prompt
  --byte-gap MS            send every byte on its own, up to MS milliseconds
                           after the one before (a slow tester or adapter)
  --boot-prompt-delay MS   the boot loader's prompt comes MS milliseconds
                           after the ETX that stops it
  --power-lost-in-install  the power goes after the install's first dot
  --install-fails          the main image's install ends with no image

Timing (milliseconds):
  --install-time MS        main image install, default 1500
  --boot-patch-time MS     boot loader update, default 3000
  --hipot-transfer-time MS copy to the Hipot CPU, default 3000
  --hipot-program-time MS  Hipot CPU flash, default 2000

  --help                   show this help and end
)";

// Does not return, so callers go on without an else branch: Parse uses `known` and `*base` right
// after such a check. It is called only while the command line is read, before a simulator or its
// thread exists.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "zq-tester-sim: " << message << "\nTry 'zq-tester-sim --help'.\n";
  std::exit(kExitUsage);
}

// Accepts decimal digits up to the end of the text. "12ms" stops at the m and is refused, as is
// "0x10" at the x. A leading minus needs its own test because strtoull accepts it and wraps: "-5"
// would become 18446744073709551611.
std::uint64_t Number(const std::string& option, const std::string& value) {
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno != 0 || value[0] == '-') Fail(option + " needs a number: " + value);
  return number;
}

// Keeps one chunk on one line of the transcript, whatever bytes it holds. ETX and a line feed come
// out as \x03\n, and a backslash is doubled so that it cannot be taken for the start of an escape.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    // Where char is signed, a byte such as 0xFF would be negative: it would count as below 0x20
    // and be printed with too many digits.
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\\') {
      text += "\\\\";
    } else if (code < 0x20 || code >= 0x7F) {
      // Backslash, x, two digits and the terminating NUL.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", code);
      text += escape;
    } else {
      text += byte;
    }
  }
  return text;
}

// What Parse hands to main. An empty `device` or `transcript` means the option was not given.
struct CommandLine {
  Options options;
  std::string device;
  // Optional instead of a special number, because 0 is a valid descriptor.
  std::optional<int> descriptor;
  std::string transcript;
  bool verbose = false;
};

// Works in two steps. The loop checks each option's form and collects the changes; then the
// profile is looked up and the changes are applied to a copy of it. Values are checked only in the
// second step, so an unknown option is reported before a bad number that stands ahead of it.
CommandLine Parse(int argc, char** argv) {
  CommandLine command;
  // A profile is the base; the other options change it, in any order.
  std::string profile = "demo";
  // Kept in the order given, so that the last of two equal options wins.
  std::vector<std::pair<std::string, std::string>> changes;
  // The known options, and whether each needs a value. Every key needs an entry in `apply` below,
  // except --help, --list-profiles and --profile, which the loop handles itself; apply.at would
  // throw for a key that is missing there.
  const std::map<std::string, bool> takesValue = {
      {"--device", true},
      {"--fd", true},
      {"--line-rate", false},
      {"--transcript", true},
      {"--verbose", false},
      {"--profile", true},
      {"--list-profiles", false},
      {"--app-version", true},
      {"--build-date", true},
      {"--serial", true},
      {"--ui-version", true},
      {"--hipot", true},
      {"--boot-version", true},
      {"--no-image", false},
      {"--start", true},
      {"--new-boot-version", true},
      {"--new-hipot-version", true},
      {"--cycle-power", false},
      {"--echo-records", false},
      {"--bell-at-record", true},
      {"--never-silent", false},
      {"--silent", false},
      {"--never-boot-prompt", false},
      {"--disconnect-after", true},
      {"--hipot-crash", false},
      {"--hipot-no-success", false},
      {"--hipot-load-error-at", true},
      {"--garbage", false},
      {"--nul-after-prompt", false},
      {"--byte-gap", true},
      {"--boot-prompt-delay", true},
      {"--power-lost-in-install", false},
      {"--install-fails", false},
      {"--install-time", true},
      {"--boot-patch-time", true},
      {"--hipot-transfer-time", true},
      {"--hipot-program-time", true},
      {"--help", false},
  };
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    std::string value;
    const std::size_t equals = option.find('=');
    // "--serial=A=B" is split at the first equals sign, giving --serial and the value "A=B". The
    // value is copied out before the option is cut short, as both come from the same string.
    const bool inlineValue = option.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    const auto known = takesValue.find(option);
    if (known == takesValue.end()) Fail("unknown option " + option);
    // The value is the next argument, and advancing `i` keeps the loop from reading it as an
    // option. "--serial=" counts as having a value, an empty one.
    if (known->second && !inlineValue) {
      if (i + 1 >= argc) Fail(option + " needs a value");
      value = argv[++i];
    } else if (!known->second && inlineValue) {
      Fail(option + " takes no value");
    }
    // Takes effect where it stands: a mistake in an earlier argument is reported first, and later
    // arguments are not looked at.
    if (option == "--help") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (option == "--list-profiles") {
      for (const sim::Profile& each : sim::Profiles()) std::cout << each.name << "\t" << each.description << "\n";
      std::exit(0);
    }
    if (option == "--profile") {
      // Only remembered, so a profile named last does not undo the options before it. Of several
      // profiles the last one counts.
      profile = value;
    } else {
      changes.emplace_back(option, value);
    }
  }

  const std::optional<Options> base = sim::FindProfile(profile);
  if (!base) Fail("no profile named " + profile + " (see --list-profiles)");
  command.options = *base;
  // The references, and the functions in `apply` built on them, point into `command` itself. They
  // are used only within this call.
  Options& options = command.options;
  sim::Identity& identity = options.identity;
  sim::Faults& faults = options.faults;
  // What each option changes; options without a value ignore the argument.
  using Change = std::function<void(const std::string& option, const std::string& value)>;
  // Makes the change for an option without a value. The returned function refers to the field
  // passed in and sets it only when it is run, so building the table changes nothing.
  const auto flag = [](bool& target) { return [&target](const std::string&, const std::string&) { target = true; }; };
  const auto text = [](std::string& target) {
    return [&target](const std::string&, const std::string& value) { target = value; };
  };
  // As `text`, with the value checked by Number: "--byte-gap 20" stores 20 ms, and "--byte-gap
  // 20ms" ends the program with a usage error.
  const auto milliseconds = [](Duration& target) {
    return [&target](const std::string& option, const std::string& value) {
      target = std::chrono::milliseconds(Number(option, value));
    };
  };
  // One change for each option that the loop above passes on. The whole table is built on each
  // run, but only the entries named on the command line are called.
  const std::map<std::string, Change> apply = {
      {"--device", text(command.device)},
      {"--fd",
       [&](const std::string& option, const std::string& value) {
         const std::uint64_t number = Number(option, value);
         // Checked before the value is narrowed: cut down to 32 bits, 4294967296 would turn into
         // 0, which is standard input.
         if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
           Fail(option + " is too large: " + value);
         command.descriptor = static_cast<int>(number);
       }},
      {"--line-rate", flag(options.lineRate)},
      {"--transcript", text(command.transcript)},
      {"--verbose", flag(command.verbose)},
      {"--app-version", text(identity.firmwareVersion)},
      {"--build-date", text(identity.buildDate)},
      {"--serial", text(identity.serialNumber)},
      {"--ui-version", text(identity.uiVersion)},
      {"--hipot", [&](const std::string&,
                      const std::string& value) { identity.hipotVersion = value == "none" ? std::string() : value; }},
      {"--boot-version", text(identity.bootLoaderVersion)},
      {"--no-image", [&](const std::string&, const std::string&) { identity.imagePresent = false; }},
      {"--new-boot-version", text(identity.newBootLoaderVersion)},
      {"--new-hipot-version", text(identity.newHipotVersion)},
      {"--cycle-power", flag(identity.bootUpdateNeedsPowerCycle)},
      {"--echo-records", flag(options.echoRecords)},
      {"--bell-at-record",
       [&](const std::string& option, const std::string& value) {
         faults.bellAtRecord = static_cast<std::uint32_t>(Number(option, value));
       }},
      {"--never-silent", flag(faults.neverSilent)},
      {"--silent", flag(faults.silent)},
      {"--never-boot-prompt", flag(faults.neverBootPrompt)},
      {"--disconnect-after", [&](const std::string& option,
                                 const std::string& value) { faults.disconnectAfterBytes = Number(option, value); }},
      {"--hipot-crash", flag(faults.hipotCrash)},
      {"--hipot-no-success", flag(faults.hipotNoSuccess)},
      {"--hipot-load-error-at",
       [&](const std::string& option, const std::string& value) { faults.hipotLoadErrorAt = Number(option, value); }},
      {"--garbage", flag(faults.garbage)},
      {"--nul-after-prompt", flag(faults.nulAfterPrompt)},
      {"--byte-gap", milliseconds(faults.byteGap)},
      {"--boot-prompt-delay", milliseconds(faults.bootPromptDelay)},
      {"--power-lost-in-install", flag(faults.powerLostInInstall)},
      {"--install-fails", flag(faults.installFails)},
      {"--install-time", milliseconds(options.timing.install)},
      {"--boot-patch-time", milliseconds(options.timing.bootPatch)},
      {"--hipot-transfer-time", milliseconds(options.timing.hipotTransfer)},
      {"--hipot-program-time", milliseconds(options.timing.hipotFlash)},
      {"--start",
       [&](const std::string&, const std::string& value) {
         // The accepted words for --start; another word ends the program, with no fallback to a
         // default.
         const std::map<std::string, sim::StartConsole> consoles = {{"running", sim::StartConsole::Running},
                                                                    {"monitor", sim::StartConsole::Monitor},
                                                                    {"console", sim::StartConsole::AppConsole},
                                                                    {"boot", sim::StartConsole::BootLoader}};
         const auto console = consoles.find(value);
         if (console == consoles.end()) Fail("--start takes running, monitor, console or boot, not " + value);
         options.start = console->second;
       }},
  };
  // Runs the changes over the profile's values: "--serial A --serial B" leaves B.
  for (const auto& [option, value] : changes) apply.at(option)(option, value);
  // Tested after the changes so that the order of the two options does not matter. Descriptor 0
  // counts as given.
  if (command.descriptor && !command.device.empty()) Fail("--fd and --device name two lines; give one");
  return command;
}

// Writes one line for each chunk: its time, a space, the escaped bytes. Times count from the first
// chunk, which therefore has 0.000000; one that came a quarter of a second later has 0.250000.
// Without chunks the file is still created, or emptied if it existed.
bool WriteTranscript(const std::string& path, const std::vector<sim::ReceivedChunk>& transcript) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  const sim::TimePoint start = transcript.empty() ? sim::TimePoint() : transcript.front().at;
  for (const sim::ReceivedChunk& chunk : transcript) {
    const double seconds = std::chrono::duration<double>(chunk.at - start).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", seconds);
    file << stamp << Escaped(chunk.bytes) << '\n';
  }
  return static_cast<bool>(file);
}

// Starts the simulator on descriptor `fd`, named by the path of its other
// side when it is a pseudo-terminal's master, else by what it is open on.
bool ServeDescriptor(sim::PtySimulator& simulator, int fd, std::string& error) {
  // Reads the descriptor's flags only to learn whether it is open. On this failure nothing has
  // been taken over and nothing needs closing.
  if (fcntl(fd, F_GETFD) < 0) {
    error = "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
    return false;
  }
  (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
  char name[PATH_MAX] = {};
  // Fails for a descriptor that is not a pseudo-terminal's master. The link under /proc then gives
  // the path it is open on; if that cannot be read either, the name becomes for example
  // "descriptor 7".
  if (ptsname_r(fd, name, sizeof name) != 0) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminating NUL. The array starts out zeroed and its last byte is held
    // back, so the name is always terminated.
    const ssize_t length = readlink(link.c_str(), name, sizeof name - 1);
    if (length <= 0) std::snprintf(name, sizeof name, "descriptor %d", fd);
  }
  // From here the descriptor belongs to the simulator, which closes it even when starting fails.
  return simulator.StartOnDescriptor(fd, name, &error);
}

}  // namespace

// Reads the command line, starts the simulator on the chosen line, waits for a signal or for the
// cable to come off, then stops the thread and writes the transcript. The main thread itself never
// touches the line's data.
int main(int argc, char** argv) {
  const CommandLine command = Parse(argc, argv);

  // Signals are taken by this thread alone (sigtimedwait), not by the
  // simulator's thread, which inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  // Blocked signals stay pending until sigtimedwait collects them. Left unblocked, SIGUSR1 would
  // by default end the process instead of cycling the power.
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, number);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  sim::PtySimulator simulator(command.options);
  // Zero of the --verbose time stamps. The transcript has its own zero, the first chunk received.
  const auto started = std::chrono::steady_clock::now();
  if (command.verbose) {
    // Installed before the start so that the tester has it from its first event. The tester runs
    // under the simulator's lock, so this function must not call simulator methods that take it.
    // `started` is captured by value.
    simulator.SetEventLog([started](const std::string& event) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::fprintf(stderr, "[%9.3f] %s\n", seconds, event.c_str());
    });
  }
  std::string error;
  bool running = false;
  // Parse has ruled out both options together, so the order of the tests decides nothing.
  if (command.descriptor) {
    running = ServeDescriptor(simulator, *command.descriptor, error);
  } else if (!command.device.empty()) {
    running = simulator.StartOnDevice(command.device, &error);
  } else {
    running = simulator.Start(&error);
  }
  // Standard output stays empty here, so a script waiting for the path sees the end of the output
  // instead of a wrong line.
  if (!running) {
    std::cerr << "zq-tester-sim: " << error << "\n";
    return 1;
  }
  // The flush in std::endl matters: into a pipe, standard output is normally buffered in blocks,
  // and a program waiting for the path would not get it while the simulator runs.
  std::cout << simulator.PortPath() << std::endl;
  std::cerr << "zq-tester-sim: simulated tester on " << simulator.PortPath()
            << " (Ctrl-C ends, SIGUSR1 cycles power)\n";

  // 200 ms becomes 0 s and 200000000 ns. The seconds are fixed at 0, so kSignalPoll has to stay
  // below one second.
  const timespec poll{0, std::chrono::duration_cast<std::chrono::nanoseconds>(kSignalPoll).count()};
  for (;;) {
    // Gives the signal's number, or -1 when the time is up or the wait was interrupted; -1 leads
    // to the look at the cable.
    const int number = sigtimedwait(&signals, nullptr, &poll);
    if (number == SIGUSR1) {
      simulator.PowerCycle();
    } else if (number > 0) {
      // SIGINT, SIGTERM or SIGHUP: all three end the program in the same orderly way, transcript
      // included.
      break;
    } else if (simulator.IsUnplugged()) {
      std::cerr << "zq-tester-sim: the simulated cable came off\n";
      // A cable that came off is a simulated fault and not an error of this program, so the exit
      // status can still be 0.
      break;
    }
  }
  // Joins the thread first, so that no chunk can be added after the transcript has been copied.
  simulator.Stop();
  if (!command.transcript.empty() && !WriteTranscript(command.transcript, simulator.Transcript())) {
    std::cerr << "zq-tester-sim: cannot write " << command.transcript << "\n";
    return 1;
  }
  return 0;
}
