// An upgrade's process, as the station runs it: the program itself started
// again with an argument vector (never through a shell), its standard input,
// output and error on pipes of its own.
//
// Whatever the process does, the station goes on: its output is read by a
// thread of its own and handed to the user-interface thread line by line;
// its end (by itself, by a crash or by a kill) is told once, after the last
// line. A process that does not end by itself when asked is killed.
//
// Backends: posix/child_process.cpp (posix_spawn, pipes, a reader thread
// that polls both pipes and then waits for the process), win32/child_process.cpp
// (CreateProcess with inherited pipe ends, a reader thread for each pipe).
//
// Thread safety: made, used and destroyed on the user-interface thread; the
// callbacks run there, from its message loop, and must not destroy the
// process object they were given for (the station lets go of it later).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "station/row.h"

namespace station {

struct ChildCallbacks {
  std::function<void(const std::string& line)> output;  // a line of standard output, without its line end
  std::function<void(const std::string& line)> error;   // a line of standard error
  std::function<void(const ProcessEnd& end)> ended;     // last, once
};

class ChildProcess {
 public:
  // Kills the process if it still runs, and waits for its reader.
  virtual ~ChildProcess() = default;
  // Writes one line to the process's standard input (a command of
  // docs/json-protocol.md); false when the process no longer reads it.
  virtual bool SendLine(const std::string& line) = 0;
  // Ends the process at once (SIGKILL; TerminateProcess).
  virtual void Kill() = 0;
};

// Starts `program` with `arguments` (argv[1] on). Null, with the system's
// reason in `error`, when it cannot be started.
std::unique_ptr<ChildProcess> StartChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                                ChildCallbacks callbacks, std::string& error);

// What the station's own process has cost so far (CPU of all its threads,
// peak resident memory), beside its upgrades' ProcessEnd figures.
struct ProcessUsage {
  double cpuSeconds = 0;
  long peakRssKilobytes = 0;
};
ProcessUsage OwnUsage();

// How the station starts an upgrade's process: StartChildProcess with the
// program's own path, or a test's fake.
using ChildLauncher = std::function<std::unique_ptr<ChildProcess>(const std::vector<std::string>& arguments,
                                                                  ChildCallbacks callbacks, std::string& error)>;

}  // namespace station
