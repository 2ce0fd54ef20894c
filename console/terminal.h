// What the console front end needs of the terminal: is there one, how wide
// is it, may it have colours; the tester's bytes made safe to print; Ctrl-C
// (and a hang-up or a polite kill) delivered as an event on the user-interface
// thread; and a line read from standard input while the wizard's messages
// keep flowing.
//
// Backends: posix/terminal.cpp (isatty, TIOCGWINSZ, signalfd, standard input
// polled between the message wait's passes), win32/terminal.cpp (the console API, the
// console control handler, a reader thread for standard input); the text
// conversions in terminal.cpp are the same on both.
//
// Thread safety: user-interface thread only, except BlockSignals() and
// TerminalModes, which start-up uses before any thread exists.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The standard streams by their C runtime descriptors (the same numbers on
// every system this program runs on).
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// What a run needs of the terminal: nothing (the wizard's window), or to
// write and read there (the console front end, --help, --list-ports,
// --package-info, a usage error).
enum class TerminalUse { Window, Console };

// Gives the run the terminal it needs, in the modes the front end's output
// needs, for as long as it lives. On Windows:
// - a console run of the GUI program (zq-upgrade.exe), which the system
//   starts without a console, writes into the console of the program that
//   started it (the command prompt; or one of its own when there is none),
//   unless its standard output already goes somewhere (a file, a pipe);
// - a window run leaves the console it was started from (zq-upgrade.com
//   typed in a prompt without --console), so that closing that console does
//   not end the wizard in the middle of writing firmware;
// - the console takes UTF-8 output and escape sequences (virtual-terminal
//   processing; where the console cannot, no colours and no redrawn lines),
//   and gets its own code page and modes back at the end, as the console
//   belongs to the command prompt the program was started from.
// Elsewhere the terminal already does all of it.
class TerminalModes {
 public:
  explicit TerminalModes(TerminalUse use);
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> m_saved;
};

bool IsTerminal(int fd);
// Columns of the terminal on `fd`; 80 when it is not a terminal or does not say.
int TerminalColumns(int fd);
// Standard output is a terminal that can move its cursor (not TERM=dumb; on
// Windows a console in virtual-terminal mode): lines can be redrawn in place.
bool CursorTerminal();
// Bold and colours on standard output: only on such a terminal, and not
// when NO_COLOR is set.
bool ColoursWanted();

// The styles of coloured terminal output, and their escape sequences.
enum class TextStyle { Plain, Bold, Dim, Status, Good, Bad, Warning };
const char* StyleCode(TextStyle style);
// Control bytes shown in caret notation (^C, ^G, ^@), C1 controls as \xHH;
// line feeds and tabs stay. Latin-1 in, Latin-1 out.
std::string EscapeControls(std::string_view text);
// For a terminal: Latin-1 to UTF-8, with control bytes shown in caret
// notation (^C, ^G, ^@) so that nothing the tester sends can move the cursor
// or change colours. Line feeds and tabs stay.
std::string PrintableText(std::string_view text);

// Writes all of `text` to `fd`; a closed or hung-up output is ignored (the
// upgrade must not die because nobody reads its output any more).
void WriteOut(int fd, std::string_view text);
// One line of the program's own (Latin-1) text on standard error, as UTF-8.
void WriteErrorLine(std::string_view text);

// Signals the front end takes as events instead of their default actions:
// Ctrl-C (SIGINT), SIGTERM and SIGHUP as requests to cancel (rather than
// ending the process in the middle of a flash write), and SIGUSR1 as the
// power switch of the built-in simulated tester. On Windows the console's
// Ctrl-C, Ctrl-Break and close are the requests to cancel; there is no
// power switch signal.
// With `inputLine` set, standard input is read as a channel of commands
// (--json: a program drives the wizard, docs/json-protocol.md): each line is
// handed to it on the user-interface thread as urgently as an interrupt, so
// that a cancel command is seen while a step keeps that thread busy. The
// end of the input ends the channel and nothing else.
struct SignalHandlers {
  std::function<void()> interrupt;   // SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break, console closed
  std::function<void()> powerCycle;  // SIGUSR1
  std::function<void(const std::string&)> inputLine;
};

// Blocks the signals that will be watched. Must run before any thread is
// started, so that every thread inherits the mask and only the watcher
// below receives them. (Nothing to do on Windows.)
void BlockSignals(bool interrupt, bool powerCycle);

// Delivers the blocked signals as calls of their handlers on the
// user-interface thread (from its event loop). On Windows the console's
// control handler runs on a thread of the system's: it posts the event to
// the user-interface thread and returns at once for Ctrl-C and Ctrl-Break;
// for a closed console (after which the system ends the process as soon as
// the handler returns) it waits until this watch is destroyed, that is
// until the wizard's exit step has signed off from the tester and closed
// the port, at most kConsoleCloseWait.
// Windows ends a process whose console was closed 5 s after it told the
// process, whatever the handler does; the wait stays below that.
inline constexpr std::chrono::milliseconds kConsoleCloseWait{4500};

class SignalWatch {
 public:
  explicit SignalWatch(SignalHandlers handlers);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

enum class InputEnd { Line, EndOfInput, Interrupted };

// Reads one line from standard input while the user-interface thread goes on
// handling messages (a worker may be waiting for its log text to be shown).
// `interrupted` is asked after every handled event; when it answers true the
// read gives up.
InputEnd ReadInputLine(std::string& line, const std::function<bool()>& interrupted);

}  // namespace console
