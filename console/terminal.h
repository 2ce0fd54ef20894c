// What the console front end needs of the terminal: is there one, how wide
// is it, may it have colours; the tester's bytes made safe to print; Ctrl-C
// (and a hang-up or a polite kill) delivered as an event on the user-interface
// thread; and a line read from standard input while the wizard's messages
// keep flowing.
//
// Thread safety: user-interface thread only, except BlockSignals(),
// which start-up calls once before any thread exists.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace console {

bool IsTerminal(int fd);
// Columns of the terminal on `fd`; 80 when it is not a terminal or does not say.
int TerminalColumns(int fd);
// Standard output is a terminal that can move its cursor (not TERM=dumb):
// lines can be redrawn in place.
bool CursorTerminal();
// Bold and colours on standard output: only on such a terminal, and not
// when NO_COLOR is set.
bool ColoursWanted();

// The program's texts are single-byte Latin-1; terminals and JSON want UTF-8.
std::string Latin1ToUtf8(std::string_view text);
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

// Signals the front end takes as events instead of their default actions:
// Ctrl-C (SIGINT), SIGTERM and SIGHUP as requests to cancel (rather than
// ending the process in the middle of a flash write), and SIGUSR1 as the
// power switch of the built-in simulated tester.
struct SignalHandlers {
  std::function<void()> interrupt;   // SIGINT, SIGTERM, SIGHUP
  std::function<void()> powerCycle;  // SIGUSR1
};

// Blocks the signals that will be watched. Must run before any thread is
// started, so that every thread inherits the mask and only the watcher
// below receives them.
void BlockSignals(bool interrupt, bool powerCycle);

// Delivers the blocked signals as calls of their handlers on the
// user-interface thread (from its event loop).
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
