// The upgrade station: one row a port, each tester's upgrade the wizard's
// own in a process of its own, the rows side by side.
//
// The station decides when an upgrade starts and what it is told (the
// policy options, the port), reads what it writes (row.h), and sums up how
// the upgrades ended. It never talks to a tester: each process does that by
// the wizard's rules, and one process's fault (a crash, a hang, a kill) ends
// its own row only.
//
// Watch mode: a port that appears (hot-plug, or a listed path that comes
// into being) starts its row; a run that finds no tester (or cannot use the
// port) looks again after kProbeInterval; a row that has ended stays as it
// ended until its adapter goes, and the port is then ready for the next
// tester. A tester whose upgrade completed in this watch is not upgraded
// again (its serial number is handed to later runs as --skip-serial), unless
// the user starts its row by hand.
//
// A Cancel is a command to the row's process, which ends by its own Cancel
// rules: nothing further is flashed, and a boot loader being rewritten is
// finished first.
//
// Thread safety: user-interface thread only; the processes' callbacks come
// there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "station/child_process.h"
#include "station/row.h"

namespace station {

// A run that found no tester (or could not use the port) in watch mode
// looks again after this.
inline constexpr platform::Milliseconds kProbeInterval{5000};
// A process that has written nothing for this long is taken for hung and
// ended (--json says that it is alive every 10 s; the user-interface
// thread's longest busy wait lasts seconds).
inline constexpr platform::Milliseconds kSilenceLimit{60000};
// A process asked to cancel that has not ended after this long is ended:
// the longest Cancel (a boot loader stage, which cannot be cut short, runs
// to its end first) is bounded by the wizard's own waits, 15 minutes.
inline constexpr platform::Milliseconds kCancelLimit{20 * 60 * 1000};

// What applies to every row (the command line's policy options).
struct Policy {
  bool yes = false;            // --yes: the boot loader update's consent
  bool installAnyway = false;  // --install-anyway
  bool force = false;          // -F
  bool simulatorLineRate = false;
  std::optional<std::string> historyDb;  // --history-db, handed on
};

// One finished upgrade, for the summary.
struct Finished {
  std::size_t row = 0;  // its row's index
  std::string port;
  std::string name;
  std::string serialNumber;
  std::string firmwareVersion;
  std::string packagedVersion;
  Verdict verdict = Verdict::Failed;
  std::string verdictText;
  std::string lastLog;  // the tester's last line, for a failed upgrade
  ProcessEnd process;
};

class StationObserver {
 public:
  virtual ~StationObserver() = default;
  virtual void RowAdded(std::size_t index) {}
  // Anything of the row changed (often: every line of its process).
  virtual void RowChanged(std::size_t index) {}
  // A line of the row's process's standard output, as it was written.
  virtual void RowOutput(std::size_t index, const std::string& line, const ChildEvent& event) {}
  virtual void RowStarted(std::size_t index) {}
  virtual void RowEnded(std::size_t index, const Finished& finished) {}
};

class Station {
 public:
  Station(ChildLauncher launcher, Policy policy);
  ~Station();  // kills what still runs
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void SetObserver(StationObserver* observer) { m_observer = observer; }
  // For the runs that start from now on.
  void SetPolicy(const Policy& policy) { m_policy = policy; }
  const Policy& GetPolicy() const { return m_policy; }

  // A row for the port (open path, display name); its index. A port that
  // has a row already keeps it.
  std::size_t AddPort(const std::string& path, const std::string& displayName,
                      std::optional<std::string> childSimulator = std::nullopt);
  const std::vector<Row>& Rows() const { return m_rows; }
  std::optional<std::size_t> Find(const std::string& path) const;

  // Starts the row's upgrade (again, when it has ended); by hand, so that
  // also a tester upgraded earlier in this watch is upgraded.
  void Start(std::size_t index);
  // Asks the row's upgrade to cancel; a watched row waiting for a tester
  // stops waiting.
  void Cancel(std::size_t index);
  void CancelAll();

  // Watch mode on or off. On, rows whose port is there start as testers
  // answer; off, no new run starts (running ones go on).
  void SetWatching(bool watching);
  bool Watching() const { return m_watching; }
  // The ports there are now (watch mode): rows start for ports that came,
  // and rows whose port went are ready for the next tester.
  void PortsPresent(const std::set<std::string>& paths);

  // The regular look: hung processes, watched ports to try again.
  void Tick(platform::TimePoint now);

  bool AnyRunning() const;
  // Every finished upgrade, in the order they ended.
  const std::vector<Finished>& FinishedUpgrades() const { return m_finished; }
  // 0 only when every finished upgrade is complete (see StationExitStatus).
  int ExitStatus(int whenNone) const;

 private:
  struct Slot;
  void Launch(std::size_t index, bool byHand);
  void OnOutput(std::size_t index, const std::string& line);
  void OnError(std::size_t index, const std::string& line);
  void OnEnded(std::size_t index, const ProcessEnd& end);
  std::vector<std::string> ArgumentsFor(const Row& row, bool byHand) const;
  void Changed(std::size_t index);

  ChildLauncher m_launcher;
  Policy m_policy;
  StationObserver* m_observer = nullptr;
  std::vector<Row> m_rows;
  std::vector<std::unique_ptr<Slot>> m_slots;  // beside each row
  std::vector<Finished> m_finished;
  std::set<std::string> m_upgradedSerials;  // complete in this watch
  std::set<std::string> m_present;
  bool m_watching = false;
};

}  // namespace station
