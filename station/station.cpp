/*
 * Runs one child process per port and keeps a Row (what observers see) and a Slot (private
 * bookkeeping) at the same index. Start, SetWatching, PortsPresent and Tick all begin runs through
 * Launch. The child's lines come back through OnOutput and OnError, and its end through OnEnded,
 * which either sets the row up for another look or records a Finished entry. Tick has to be called
 * regularly, because it alone ends hung processes and retries waiting ports.
 */
#include "station/station.h"

#include <algorithm>

#include "console/terminal.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace station {
namespace {

// The command that cancels a run (docs/json-protocol.md).
constexpr const char* kCancelCommand = R"({"command":"cancel"})";

// Runs that found no tester or could not use the port: in watch mode the
// port is tried again, and nothing is kept of the run.
bool FoundNothing(Verdict verdict) { return verdict == Verdict::NoTester || verdict == Verdict::NoPort; }

}  // namespace

struct Station::Slot {
  std::unique_ptr<ChildProcess> child;  // the running or last process
  // Set at launch and by each line on either stream; Tick measures silence from it.
  platform::TimePoint lastHeard{};
  // Time of the run's first Cancel. When set, OnEnded records the run even if it found nothing.
  std::optional<platform::TimePoint> cancelAsked;
  // Read only while the row is Waiting.
  platform::TimePoint nextProbe{};
  bool byHand = false;    // the run was started by the user
  bool portGone = false;  // watch: the port went while the row ran or after it ended
  bool stopped = false;   // watch: the user cancelled the row; it waits for Start
};

Station::Station(ChildLauncher launcher, Policy policy)
    : m_launcher(std::move(launcher)), m_policy(std::move(policy)) {}

// Every child is told to end before the first slot is destroyed, so a child's destructor that
// waits for its process does not delay the other kills.
Station::~Station() {
  // A process that outlives the station would go on unseen: it is ended.
  for (const auto& slot : m_slots) {
    if (slot->child) slot->child->Kill();
  }
  m_slots.clear();
}

std::size_t Station::AddPort(const std::string& path, const std::string& displayName,
                             std::optional<std::string> childSimulator) {
  // A known path keeps its row, name and simulator, so a caller can add its whole port list again
  // at each look.
  if (const std::optional<std::size_t> known = Find(path)) return *known;
  Row row;
  row.port = path;
  row.name = ShortPortName(path, displayName);
  row.childSimulator = std::move(childSimulator);
  row.phase = m_watching && !m_present.count(path) ? Phase::Absent : Phase::Idle;
  m_rows.push_back(std::move(row));
  // The slot is in place before the observer hears of the row. Rows are only appended, so an index
  // stays valid.
  m_slots.push_back(std::make_unique<Slot>());
  const std::size_t index = m_rows.size() - 1;
  if (m_observer) m_observer->RowAdded(index);
  return index;
}

std::optional<std::size_t> Station::Find(const std::string& path) const {
  for (std::size_t index = 0; index < m_rows.size(); ++index) {
    if (m_rows[index].port == path) return index;
  }
  return std::nullopt;
}

void Station::Changed(std::size_t index) {
  if (m_observer) m_observer->RowChanged(index);
}

std::vector<std::string> Station::ArgumentsFor(const Row& row, bool byHand) const {
  // The wizard itself, in the terminal, speaking --json; it leaves the
  // settings file alone (the station keeps its own choice of ports).
  std::vector<std::string> arguments{"--console", "--json", "--keep-settings"};
  // A present but empty value means the default profile: it gives --simulate, while "x" gives
  // --simulate=x.
  if (row.childSimulator) {
    arguments.push_back(row.childSimulator->empty() ? "--simulate" : "--simulate=" + *row.childSimulator);
    arguments.push_back("--sim-in-process");
    if (m_policy.simulatorLineRate) arguments.push_back("--sim-line-rate");
  } else {
    arguments.push_back("--port");
    arguments.push_back(row.port);
  }
  if (m_policy.yes) arguments.push_back("--yes");
  if (m_policy.installAnyway) arguments.push_back("--install-anyway");
  if (m_policy.force) arguments.push_back("-F");
  if (m_policy.historyDb) {
    arguments.push_back("--history-db");
    arguments.push_back(*m_policy.historyDb);
  }
  // An automatic run gets one pair per serial: A and B give --skip-serial A --skip-serial B.
  if (!byHand) {
    for (const std::string& serial : m_upgradedSerials) {
      arguments.push_back("--skip-serial");
      arguments.push_back(serial);
    }
  }
  return arguments;
}

void Station::Start(std::size_t index) {
  if (index >= m_rows.size()) return;
  m_slots[index]->stopped = false;
  Launch(index, true);
}

// A running row is left alone, so callers need not check for one.
void Station::Launch(std::size_t index, bool byHand) {
  Row& row = m_rows[index];
  Slot& slot = *m_slots[index];
  if (row.phase == Phase::Running) return;
  slot.child.reset();  // the last run's process has ended: its reader is done
  BeginRun(row);
  slot.byHand = byHand;
  slot.portGone = false;
  slot.cancelAsked.reset();
  slot.lastHeard = platform::Now();
  ChildCallbacks callbacks;
  // The callbacks hold the index, not a Row reference, because AddPort may move m_rows while the
  // child runs.
  callbacks.output = [this, index](const std::string& line) { OnOutput(index, line); };
  callbacks.error = [this, index](const std::string& line) { OnError(index, line); };
  callbacks.ended = [this, index](const ProcessEnd& end) { OnEnded(index, end); };
  std::string error;
  slot.child = m_launcher(ArgumentsFor(row, byHand), std::move(callbacks), error);
  if (m_observer) m_observer->RowStarted(index);
  // A failed launch ends by the same path as a process, after RowStarted, so an observer sees the
  // start before the end.
  if (!slot.child) {
    ApplyStartFailure(row, error);
    OnEnded(index, row.process);
    return;
  }
  Changed(index);
}

void Station::OnOutput(std::size_t index, const std::string& line) {
  m_slots[index]->lastHeard = platform::Now();
  const ChildEvent event = ApplyOutput(m_rows[index], line);
  // Sent after ApplyOutput, so the observer finds the row already updated by this line.
  if (m_observer) m_observer->RowOutput(index, line, event);
  Changed(index);
}

void Station::OnError(std::size_t index, const std::string& line) {
  m_slots[index]->lastHeard = platform::Now();
  ApplyError(m_rows[index], line);
  Changed(index);
}

void Station::OnEnded(std::size_t index, const ProcessEnd& end) {
  Row& row = m_rows[index];
  Slot& slot = *m_slots[index];
  if (row.phase == Phase::Running) ApplyEnd(row, end);
  // A run started by hand, a cancelled one, or one that ends after watching was switched off is
  // recorded below even if it found nothing.
  if (m_watching && !slot.byHand && !slot.cancelAsked && FoundNothing(row.verdict)) {
    // Nobody there yet: the port is looked at again, the run is forgotten.
    row.phase = m_present.count(row.port) && !slot.portGone ? Phase::Waiting : Phase::Absent;
    // Counts for a Waiting row only. An Absent one, also when its port went and came back during
    // the run, starts at the next PortsPresent that lists it.
    slot.nextProbe = platform::Now() + kProbeInterval;
    Changed(index);
    return;
  }
  // A copy, since the row is used again for the next tester.
  Finished finished;
  finished.row = index;
  finished.port = row.port;
  finished.name = row.name;
  finished.serialNumber = row.serialNumber;
  finished.firmwareVersion = row.firmwareVersion;
  finished.packagedVersion = row.packagedVersion;
  finished.verdict = row.verdict;
  finished.verdictText = row.verdictText;
  finished.lastLog = row.lastLog;
  finished.process = row.process;
  m_finished.push_back(finished);
  // Only a complete upgrade is skipped later; a failed tester can be tried again automatically.
  if (row.verdict == Verdict::Complete && !row.serialNumber.empty()) m_upgradedSerials.insert(row.serialNumber);
  Changed(index);
  if (m_observer) m_observer->RowEnded(index, finished);
}

void Station::Cancel(std::size_t index) {
  if (index >= m_rows.size()) return;
  Row& row = m_rows[index];
  Slot& slot = *m_slots[index];
  if (row.phase == Phase::Running) {
    // A repeated Cancel sends the command again but keeps the first time, so it cannot put off
    // kCancelLimit.
    if (!slot.cancelAsked) slot.cancelAsked = platform::Now();
    row.cancelling = true;
    if (slot.child) slot.child->SendLine(kCancelCommand);
  } else if (row.phase == Phase::Waiting || row.phase == Phase::Absent) {
    // Idle alone would be started by the next PortsPresent; the stopped mark prevents that until
    // Start clears it.
    row.phase = Phase::Idle;
    slot.stopped = true;
  }
  Changed(index);
}

void Station::CancelAll() {
  for (std::size_t index = 0; index < m_rows.size(); ++index) Cancel(index);
}

// Relies on the ports last given to PortsPresent, so that call comes first; otherwise rows turn
// Absent until it comes. Ended rows are left as they are.
void Station::SetWatching(bool watching) {
  m_watching = watching;
  for (std::size_t index = 0; index < m_rows.size(); ++index) {
    Row& row = m_rows[index];
    Slot& slot = *m_slots[index];
    if (watching && (row.phase == Phase::Idle || row.phase == Phase::Absent) && !slot.stopped) {
      if (m_present.count(row.port)) {
        Launch(index, false);
      } else {
        row.phase = Phase::Absent;
        Changed(index);
      }
    } else if (!watching && (row.phase == Phase::Waiting || row.phase == Phase::Absent)) {
      row.phase = Phase::Idle;
      Changed(index);
    }
  }
}

void Station::PortsPresent(const std::set<std::string>& paths) {
  // Kept even when not watching, for a later SetWatching.
  m_present = paths;
  if (!m_watching) return;
  for (std::size_t index = 0; index < m_rows.size(); ++index) {
    Row& row = m_rows[index];
    Slot& slot = *m_slots[index];
    const bool present = paths.count(row.port) > 0;
    if (!present) {
      if (row.phase == Phase::Waiting) {
        row.phase = Phase::Absent;
        Changed(index);
      } else if (row.phase == Phase::Ended) {
        // The adapter went: the row is ready for the next tester.
        row.phase = Phase::Absent;
        slot.portGone = true;
        Changed(index);
      } else if (row.phase == Phase::Running) {
        // The run is left to end by itself. If the port is back by then and the row is Ended, this
        // mark lets the next look start it again; without it the row would stay Ended.
        slot.portGone = true;
      }
      continue;
    }
    if (slot.stopped) continue;
    // A port that came (back): its row starts for the tester on it.
    if (row.phase == Phase::Absent || row.phase == Phase::Idle || (row.phase == Phase::Ended && slot.portGone)) {
      Launch(index, false);
    }
  }
}

void Station::Tick(platform::TimePoint now) {
  for (std::size_t index = 0; index < m_rows.size(); ++index) {
    Row& row = m_rows[index];
    Slot& slot = *m_slots[index];
    if (row.phase == Phase::Running && slot.child) {
      const bool silent = now - slot.lastHeard >= kSilenceLimit;
      const bool cancelOverdue = slot.cancelAsked && now - *slot.cancelAsked >= kCancelLimit;
      if (silent || cancelOverdue) {
        if (silent) {
          // 60000 ms becomes the 60 shown in the message. An overdue cancel by itself adds no
          // message.
          const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kSilenceLimit).count();
          ApplyError(row, platform::Format(platform::Latin1ToUtf8(platform::LoadString(res::IDS_STATION_SILENT)),
                                           {static_cast<int>(seconds)}));
        }
        slot.child->Kill();  // its end comes as for any other process
        // Restarts the silence count, so the message is not added again at each Tick while the
        // killed process is still ending.
        slot.lastHeard = now;
        Changed(index);
      }
    } else if (row.phase == Phase::Waiting && m_watching && now >= slot.nextProbe && m_present.count(row.port)) {
      Launch(index, false);
    }
  }
}

// Waiting rows do not count; a cancelled row does until its process has ended.
bool Station::AnyRunning() const {
  return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.phase == Phase::Running; });
}

// Counts runs, not rows: a row that failed and then completed contributes both verdicts. Watch
// runs that found nothing were never recorded and do not weigh in.
int Station::ExitStatus(int whenNone) const {
  std::vector<Verdict> verdicts;
  for (const Finished& finished : m_finished) verdicts.push_back(finished.verdict);
  return StationExitStatus(verdicts, whenNone);
}

}  // namespace station
