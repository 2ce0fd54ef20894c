// Where the console presenter's output goes: human text on a terminal (bold,
// colours, a progress bar redrawn in place), plain text into a pipe or file,
// or one JSON object per line (--json).
//
// The presenter decides what happens; a sink only shows it. Texts arrive as
// the wizard holds them (Latin-1, RTF for the rich edits); the sink converts
// them for its output.
//
// Thread safety: user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"

namespace console {

enum class PageIndex { Port = 0, Identification = 1, Upgrade = 2 };

struct PortEntry {
  int number = 0;  // 1-based, as the user picks it
  std::string displayName;
  std::string openPath;
  bool onUsb = false;
  std::string description;
  bool preselected = false;
};

struct ProgressState {
  // Counts the stages (ranges the bar was given) from 1; a new stage starts
  // at its own lower end.
  int stage = 0;
  int position = 0;
  int lower = 0;
  int upper = 0;
  double bytesPerSecond = 0;  // 0 while unknown
  double secondsLeft = -1;    // negative while unknown
  bool final = false;         // the last update of a stage: always shown
  // The bar started again within the same stage: the install wait moves it
  // as an estimate, not by bytes sent.
  bool estimate = false;
};

enum class AnswerSource { User, Option, NoTerminal, Interrupted, EndOfInput };

// What the identification found of the tester, for a program that reads the
// --json output (the station shows it in the tester's row).
struct TesterFacts {
  std::string serialNumber;
  std::string firmwareVersion;
  std::string buildDate;
  std::string uiVersion;
  std::string hipotVersion;
  std::string packagedVersion;  // the package's version, "2.21.369"
  // The tester's firmware against the package, as the identification page
  // compares them (by build): Older means the package is newer.
  enum class Version { Older, Same, Newer, Unknown };
  Version version = Version::Unknown;
  bool serialNumberValid = false;  // the package is valid for this serial number
};
const char* VersionName(TesterFacts::Version version);  // for JSON

// --json is read by programs (the station, scripts): its first line names
// the version of what follows (docs/json-protocol.md). A change that a
// reader written for an earlier version would misread raises it.
inline constexpr int kJsonProtocolVersion = 1;
// A --json run that has said nothing for this long says that it is alive,
// so that a reader can tell a quiet upgrade (a power-cycle wait) from one
// whose process has hung.
inline constexpr platform::Milliseconds kJsonAliveInterval{10000};
// A line of standard input of a --json run that asks it to cancel, as
// Ctrl-C does: {"command":"cancel"}.
bool IsCancelCommand(const std::string& line);

// How a run ends, and the process's exit status for it.
enum class Outcome {
  Complete,     // 0: the tester reports the packaged version
  Failed,       // 1: the failure end state, or a stage that died without an end
  Stopped,      // 1: the upgrade stopped before a stage started
  Cancelled,    // 2: by the user or by a No
  Aborted,      // 2: the abort end state
  NoTester,     // 3
  NotAdvised,   // 3: the identification advises against, no --install-anyway
  NoPort,       // 4: none listed or none chosen
  NotOpened,    // 4
  Unconfirmed,  // 5: streamed, but the tester did not answer afterwards
  Skipped,      // 3: the tester's serial number is one to leave alone (--skip-serial)
};
int ExitStatusOf(Outcome outcome);
const char* OutcomeName(Outcome outcome);  // for JSON
int OutcomeTextId(Outcome outcome);        // string-table text for people

class Sink {
 public:
  virtual ~Sink() = default;

  virtual void Notice(const std::string& text) = 0;  // one line of our own
  // One line of our own about something that went wrong beside the upgrade
  // (the upgrade history could not be kept): standard error, or a "warning".
  virtual void Warning(const std::string& text) = 0;
  virtual void Title(const std::string& text) = 0;
  virtual void Page(PageIndex page) = 0;
  virtual void Welcome(const std::string& text) = 0;
  virtual void Details(const std::string& richText) = 0;
  virtual void Ports(const std::vector<PortEntry>& ports) = 0;
  virtual void PortChosen(const PortEntry& port) = 0;
  virtual void Status(PageIndex page, const std::string& text) = 0;
  virtual void Report(const std::string& richText) = 0;
  // The tester found, beside the report (only --json shows it on its own).
  virtual void Tester(const TesterFacts&) {}
  virtual void Info(const std::string& text) = 0;
  virtual void Progress(const ProgressState& progress) = 0;
  virtual void Log(const std::string& text) = 0;  // as the tester sent it
  virtual void MessageBox(const std::string& text, const std::string& caption, platform::UINT type) = 0;
  virtual void Question(const std::string& text) = 0;  // a question of the console's own
  virtual void Answer(bool yes, AnswerSource source) = 0;
  virtual void Checked(const std::string& checkBoxText) = 0;
  virtual void Beep(platform::UINT type) = 0;
  virtual void Button(const char* button) = 0;  // "next", "finish", "cancel"
  virtual void Cancelling(bool deferred) = 0;
  // `reason`: the upgrade page's reason line of a failure, abort or stop
  // (empty when there is none).
  virtual void Result(Outcome outcome, const std::string& advice, const std::string& reason) = 0;
  // The presenter's regular look while the wizard runs (several times a
  // second, not during a busy wait): --json says that it is alive when it
  // has said nothing for kJsonAliveInterval.
  virtual void Idle(platform::TimePoint) {}

  // Interactive questions: whether this output can ask (a person at a
  // terminal), and the prompt before the answer is read.
  virtual bool CanAsk() const = 0;
  virtual void Prompt(const std::string& text) = 0;
  // The prompt's input ended: with a line the user entered (the terminal
  // has moved to the next line), or without (Ctrl-C, end of input).
  virtual void PromptDone(bool lineEntered) = 0;
};

std::unique_ptr<Sink> MakeTextSink();  // terminal or plain, as standard output is
std::unique_ptr<Sink> MakeJsonSink();

// A list of ports on its own (--list-ports).
void PrintPortList(const std::vector<PortEntry>& ports, bool json);

}  // namespace console
