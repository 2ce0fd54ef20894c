/*
 * Turns what an upgrade's process writes, and the way it ends, into the state of its row and into
 * exit statuses. A run goes through BeginRun(), then ApplyOutput() and ApplyError() for each line,
 * then ApplyEnd(); ApplyStartFailure() ends a row whose process never ran. A result line is only
 * stored when it arrives: the verdict is made in ApplyEnd(), where the result can be checked
 * against the process's real exit status. The tables further up map a verdict to its status, JSON
 * name and text.
 */
#include "station/row.h"

#include <algorithm>
#include <array>

#include "console/terminal.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace station {
namespace {

// The station's own texts, in the UTF-8 of the rows (what the upgrades
// write with --json is UTF-8; the string table is Latin-1).
std::string RowText(int id) { return platform::Latin1ToUtf8(platform::LoadString(id)); }

// The GUI shows a row's whole log; an upgrade writes some kilobytes of it,
// a talkative or broken tester could write much more. The oldest part goes.
constexpr std::size_t kLogLimit = 256 * 1024;

// Ends each entry with a newline, then trims from the front. The cut falls after the first newline
// in the part to be kept, so the log starts with a whole line: at 262,200 bytes the search starts
// at 56, and a newline at 80 removes 81 bytes.
void AddToLog(Row& row, const std::string& text) {
  row.log += text;
  if (!text.empty() && text.back() != '\n') row.log += '\n';
  if (row.log.size() > kLogLimit) {
    const std::size_t cut = row.log.find('\n', row.log.size() - kLogLimit);
    row.log.erase(0, cut == std::string::npos ? row.log.size() - kLogLimit : cut + 1);
  }
}

// The last line of the tester's words that holds anything.
std::string LastLine(const std::string& text) {
  // For "ab\r\ncd \n" the last character that counts is the d at 5, the line break before it is at
  // 3, and the result is the two characters from 4: "cd".
  std::size_t end = text.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return {};
  const std::size_t start = text.find_last_of("\r\n", end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The verdict a result's outcome names (docs/json-protocol.md).
std::optional<Verdict> VerdictOfOutcome(const std::string& outcome, const std::string& versionVerdict) {
  struct Entry {
    const char* outcome;
    Verdict verdict;
  };
  // Several names share a verdict. The size must match the list: a larger one would leave an entry
  // with a null name, which the comparison below cannot take.
  static constexpr std::array<Entry, 11> kOutcomes = {{
      {"complete", Verdict::Complete},
      {"failed", Verdict::Failed},
      {"stopped", Verdict::Failed},
      {"unconfirmed", Verdict::Unconfirmed},
      {"cancelled", Verdict::Cancelled},
      {"aborted", Verdict::Cancelled},
      {"no_tester", Verdict::NoTester},
      {"not_advised", Verdict::NotAdvised},
      {"skipped", Verdict::AlreadyUpgraded},
      {"no_port", Verdict::NoPort},
      {"port_not_opened", Verdict::NoPort},
  }};
  for (const Entry& entry : kOutcomes) {
    if (outcome != entry.outcome) continue;
    // Advised against because it runs this very version: up to date.
    if (entry.verdict == Verdict::NotAdvised && versionVerdict == "same") return Verdict::UpToDate;
    return entry.verdict;
  }
  // An unknown name gives no verdict, and ApplyEnd() then fails the row.
  return std::nullopt;
}

}  // namespace

// Without a default, so that a compiler can warn when a new verdict has no case. The return after
// the switch treats any stray value as a failure.
int ExitStatusOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::Complete:
      return 0;
    case Verdict::Failed:
      return 1;
    case Verdict::Unconfirmed:
      return 5;
    case Verdict::Cancelled:
      return 2;
    case Verdict::UpToDate:
    case Verdict::AlreadyUpgraded:
    case Verdict::NotAdvised:
    case Verdict::NoTester:
      return 3;
    case Verdict::NoPort:
      return 4;
  }
  return 1;
}

// Not the same as the outcome names read above: "skipped" comes in and "already_upgraded" goes
// out. Programs read these, so they are not free to change like the texts for people.
const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Complete:
      return "complete";
    case Verdict::Failed:
      return "failed";
    case Verdict::Unconfirmed:
      return "unconfirmed";
    case Verdict::Cancelled:
      return "cancelled";
    case Verdict::UpToDate:
      return "up_to_date";
    case Verdict::AlreadyUpgraded:
      return "already_upgraded";
    case Verdict::NotAdvised:
      return "not_advised";
    case Verdict::NoTester:
      return "no_tester";
    case Verdict::NoPort:
      return "no_port";
  }
  return "failed";
}

int VerdictTextId(Verdict verdict) {
  switch (verdict) {
    case Verdict::Complete:
      return res::IDS_STATION_COMPLETE;
    case Verdict::Failed:
      return res::IDS_STATION_FAILED;
    case Verdict::Unconfirmed:
      return res::IDS_STATION_UNCONFIRMED;
    case Verdict::Cancelled:
      return res::IDS_STATION_CANCELLED;
    case Verdict::UpToDate:
      return res::IDS_STATION_UP_TO_DATE;
    case Verdict::AlreadyUpgraded:
      return res::IDS_STATION_ALREADY_UPGRADED;
    case Verdict::NotAdvised:
      return res::IDS_STATION_NOT_ADVISED;
    case Verdict::NoTester:
      return res::IDS_STATION_NO_TESTER;
    case Verdict::NoPort:
      return res::IDS_STATION_NO_PORT;
  }
  return res::IDS_STATION_FAILED;
}

int StateTextId(const Row& row) {
  switch (row.phase) {
    case Phase::Idle:
      return res::IDS_STATION_IDLE;
    case Phase::Absent:
      return res::IDS_STATION_ABSENT;
    case Phase::Waiting:
      return res::IDS_STATION_WAITING;
    case Phase::Running:
      // Cancelling is not a phase: the process still runs until ApplyEnd(), and only the text
      // differs.
      return row.cancelling ? res::IDS_STATION_CANCELLING : res::IDS_STATION_RUNNING;
    case Phase::Ended:
      break;
  }
  return VerdictTextId(row.verdict);
}

int StationExitStatus(const std::vector<Verdict>& verdicts, int whenNone) {
  if (verdicts.empty()) return whenNone;
  // Searched from gravest to mildest. Complete, NoTester and Cancelled have 0, 3 and 2; neither 1
  // nor 5 is present, so the answer is 2. A status missing from this list would count as 0.
  for (const int status : {1, 5, 2, 3, 4}) {
    const bool present = std::any_of(verdicts.begin(), verdicts.end(),
                                     [status](Verdict verdict) { return ExitStatusOf(verdict) == status; });
    if (present) return status;
  }
  return 0;
}

// Saves what belongs to the port and resets the rest. A new field of Row that must outlast a run
// has to be saved here too.
void BeginRun(Row& row) {
  const std::string port = row.port;
  const std::string name = row.name;
  const std::optional<std::string> childSimulator = row.childSimulator;
  row = Row{};
  row.port = port;
  row.name = name;
  row.childSimulator = childSimulator;
  row.phase = Phase::Running;
}

// The event is also returned, so the caller can act on kinds that leave the row as it is.
ChildEvent ApplyOutput(Row& row, std::string_view line) {
  ChildEvent event = ParseChildLine(line);
  switch (event.kind) {
    case ChildEvent::Kind::NotJson:
      AddToLog(row, event.text);
      break;
    case ChildEvent::Kind::Status:
      row.stage = event.text;
      AddToLog(row, event.text);
      break;
    case ChildEvent::Kind::Tester:
      row.serialNumber = event.serialNumber;
      row.firmwareVersion = event.firmwareVersion;
      row.packagedVersion = event.packagedVersion;
      row.versionVerdict = event.version;
      break;
    case ChildEvent::Kind::Progress: {
      progress::ProgressReading reading;
      reading.position = event.position;
      reading.lower = event.lower;
      reading.upper = event.upper;
      reading.bytesPerSecond = event.bytesPerSecond;
      reading.secondsLeft = event.secondsLeft;
      reading.estimate = event.estimate;
      row.progress = reading;
      break;
    }
    case ChildEvent::Kind::Log: {
      AddToLog(row, event.text);
      const std::string last = LastLine(event.text);
      // A blank piece of log does not wipe out the last line that said something.
      if (!last.empty()) row.lastLog = last;
      break;
    }
    case ChildEvent::Kind::Cancelling:
      row.cancelling = true;
      break;
    case ChildEvent::Kind::Result:
      // The phase stays Running, since the process has yet to exit.
      row.resultSeen = true;
      row.outcome = event.outcome;
      row.resultStatus = event.exitStatus;
      row.resultText = event.text;
      AddToLog(row, event.text);
      break;
    case ChildEvent::Kind::Start:
    case ChildEvent::Kind::PortChosen:
    case ChildEvent::Kind::Alive:
    case ChildEvent::Kind::Other:
      break;
  }
  return event;
}

void ApplyError(Row& row, const std::string& line) { AddToLog(row, line); }

void ApplyEnd(Row& row, const ProcessEnd& end) {
  row.phase = Phase::Ended;
  row.cancelling = false;
  row.process = end;
  const std::optional<Verdict> told = row.resultSeen ? VerdictOfOutcome(row.outcome, row.versionVerdict) : std::nullopt;
  // All three must hold. A process that told "complete" with status 0 but exits with 1 fails its
  // row, as does one that was killed after its result.
  if (end.exited && told && end.code == row.resultStatus) {
    row.verdict = *told;
    row.verdictText = RowText(VerdictTextId(*told));
    return;
  }
  // It could not say how the upgrade went: the tester may be half written.
  row.verdict = Verdict::Failed;
  row.verdictText = platform::Format(RowText(res::IDS_STATION_PROCESS_ENDED), {end.how});
  AddToLog(row, row.verdictText);
}

void ApplyStartFailure(Row& row, const std::string& error) {
  row.phase = Phase::Ended;
  row.verdict = Verdict::Failed;
  row.verdictText = platform::Format(RowText(res::IDS_STATION_NOT_STARTED), {error});
  AddToLog(row, row.verdictText);
}

std::string ShortPortName(const std::string& path, const std::string& displayName) {
  const std::size_t open = displayName.rfind(" (");
  if (open != std::string::npos && displayName.back() == ')') {
    // For "USB Serial (ttyUSB0)" the " (" is at 10 of 20 characters, so 7 are taken from 12:
    // "ttyUSB0".
    return displayName.substr(open + 2, displayName.size() - open - 3);
  }
  // Only for nodes directly in /dev. A /dev/serial/by-id link has a further slash and is shown
  // whole.
  if (path.rfind("/dev/", 0) == 0 && path.find('/', 5) == std::string::npos) return path.substr(5);
  // Drops just the five characters of "/dev/", so "/dev/pts/3" becomes "pts/3" and not a bare
  // number.
  if (path.rfind("/dev/pts/", 0) == 0) return path.substr(5);
  return path;
}

}  // namespace station
