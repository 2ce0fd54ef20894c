// The built-in simulated tester (--simulate): the ZQ tester simulator run
// inside this process and listed as a port of its own, so that the whole
// wizard can be shown on any machine without a tester.
//
// On Linux it sits on a pseudo-terminal (the wizard opens its slave side as
// it would a serial device). With --sim-in-process, and always on Windows,
// it sits behind an in-memory line instead (sim/memory_line.h), listed as
// "ZQ Tester Simulator (SIM)" with the open path "SIM": a serial-port opener
// is installed that opens that path on the line and hands every other path
// to the system's own opener.
//
// Thread safety: user-interface thread only; the simulator runs its own
// thread behind this object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial/port_info.h"

namespace console {

// The open path of the in-memory line: no serial device on any system has
// it (Windows names its ports COMn, Linux by absolute paths).
inline constexpr const char* kInProcessPortPath = "SIM";

class SimulatedLine;

class BuiltInSimulator {
 public:
  BuiltInSimulator();
  ~BuiltInSimulator();  // stops the simulated tester and closes its line
  BuiltInSimulator(const BuiltInSimulator&) = delete;
  BuiltInSimulator& operator=(const BuiltInSimulator&) = delete;

  // The prepared testers --simulate=PROFILE knows; the first is the default.
  static std::vector<std::string> Profiles();

  // Starts the simulated tester with `profile` (empty: the default) on a new
  // pseudo-terminal, or in-process when `inProcess` is set or the system
  // has no pseudo-terminals; `lineRate` paces it like a real 38400-baud line
  // with XOFF. On failure `error` says why. A `serialNumber` given stands
  // for the profile's (the station's simulated testers each have their own).
  bool Start(const std::string& profile, bool lineRate, bool inProcess, std::string& error,
             const std::string& serialNumber = {});

  // The port entry that lists the simulator: "ZQ Tester Simulator (pts/N)"
  // or "ZQ Tester Simulator (SIM)".
  SSerInfo Port() const;
  // The path the wizard opens.
  const std::string& PortPath() const;
  // Switches the simulated tester off and on (some boot loader updates ask
  // for it).
  void PowerCycle();
  // The cable to the simulated tester comes off or goes back on.
  void SetCableConnected(bool connected);
  // The simulated tester takes the next S-record line of a flash as bad.
  void RingBellOnNextRecord();

 private:
  std::unique_ptr<SimulatedLine> m_line;
};

}  // namespace console
