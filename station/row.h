// One row of the upgrade station: a port, and the upgrade running on it or
// the last one that ended there, as its process has told it.
//
// Each tester's upgrade is the wizard's own, run as a process of its own
// (`--console --json --port P`): what the row shows is what that process
// wrote, and how the row ends is its result, taken only from a process that
// ended by itself with the result's exit status. A process that ended
// otherwise (a crash, a kill, a hang the station ended) fails its row: the
// station never reports an upgrade whose process could not say how it went.
//
// Texts are UTF-8 (as --json writes them).
//
// Thread safety: user-interface thread only (the station's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pages/progress_meter.h"
#include "station/child_events.h"

namespace station {

// How an upgrade ended, for the row and for the station's exit status.
enum class Verdict {
  Complete,         // 0: the tester reports the packaged version
  Failed,           // 1: the failure end state, an upgrade that stopped, or its process ended
  Unconfirmed,      // 5: streamed, but the tester did not answer afterwards
  Cancelled,        // 2: by the user, by a No, or the abort end state
  UpToDate,         // 3: the tester already runs the packaged version
  AlreadyUpgraded,  // 3: this tester was upgraded earlier in this watch
  NotAdvised,       // 3: the identification advises against the upgrade
  NoTester,         // 3
  NoPort,           // 4: the port could not be used
};

int ExitStatusOf(Verdict verdict);
const char* VerdictName(Verdict verdict);  // for JSON
int VerdictTextId(Verdict verdict);        // the string-table text for people

// The station's exit status for the upgrades that ended: 0 only when every
// one is complete; otherwise the gravest there is, in the order 1, 5, 2, 3,
// 4. `whenNone` when none ended at all.
int StationExitStatus(const std::vector<Verdict>& verdicts, int whenNone);

// How a row's process ended.
struct ProcessEnd {
  bool exited = false;  // by itself, with `code`; otherwise ended by `signal`
  int code = 0;
  std::string how;  // "exit status 3", "SIGKILL", "exit code 0xC0000005"
  // What the process cost, where the system says (0 where it does not).
  double cpuSeconds = 0;
  long peakRssKilobytes = 0;
};

enum class Phase {
  Idle,     // not started (the GUI: until Start)
  Absent,   // watch: the port is not there
  Waiting,  // watch: the port is there, no tester has answered yet
  Running,  // an upgrade's process runs
  Ended,    // the last upgrade has ended
};

struct Row {
  std::string port;  // the open path
  std::string name;  // as the table shows it
  // The built-in simulated tester of the row's own process (--simulate on a
  // system without pseudo-terminals): its profile, "" for the default.
  std::optional<std::string> childSimulator;

  Phase phase = Phase::Idle;
  bool cancelling = false;

  // What the running (or last) upgrade has told.
  std::string serialNumber;
  std::string firmwareVersion;  // before the upgrade
  std::string packagedVersion;
  std::string versionVerdict;  // "older", "same", "newer", "unknown"
  std::string stage;           // its last status text
  std::optional<progress::ProgressReading> progress;
  std::string lastLog;  // the tester's last line
  std::string log;      // everything the upgrade showed, for the GUI's log (bounded)
  bool resultSeen = false;
  std::string outcome;  // the result's outcome name
  int resultStatus = -1;
  std::string resultText;

  // How it ended (phase Ended).
  Verdict verdict = Verdict::Failed;
  std::string verdictText;  // the result's text, or how the process ended
  ProcessEnd process;
};

// The string-table text of the row's state for people: its phase, or how it
// ended.
int StateTextId(const Row& row);

// A new upgrade on the row: everything the last one told is forgotten.
void BeginRun(Row& row);
// One line of the row's process's standard output.
ChildEvent ApplyOutput(Row& row, std::string_view line);
// One line of its standard error: only the log keeps it.
void ApplyError(Row& row, const std::string& line);
// The process has ended: the row's verdict.
void ApplyEnd(Row& row, const ProcessEnd& end);
// The process could not be started.
void ApplyStartFailure(Row& row, const std::string& error);

// "pts/3", "ttyUSB0": the port's short name for a table (the kernel name in
// a display name's parentheses, or the path without /dev/).
std::string ShortPortName(const std::string& path, const std::string& displayName);

}  // namespace station
