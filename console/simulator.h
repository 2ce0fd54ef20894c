// The built-in simulated tester (--simulate): the ZQ tester simulator run on a
// pseudo-terminal inside this process, listed as a port of its own, so that
// the whole wizard can be shown on any machine without a tester.
//
// Thread safety: user-interface thread only; the simulator runs its own
// thread behind this object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial/port_info.h"

namespace console {

class BuiltInSimulator {
 public:
  BuiltInSimulator();
  ~BuiltInSimulator();  // stops the simulated tester and closes its terminal
  BuiltInSimulator(const BuiltInSimulator&) = delete;
  BuiltInSimulator& operator=(const BuiltInSimulator&) = delete;

  // The prepared testers --simulate=PROFILE knows; the first is the default.
  static std::vector<std::string> Profiles();

  // Starts the simulated tester with `profile` (empty: the default) on a new
  // pseudo-terminal; `lineRate` paces it like a real 38400-baud line with
  // XOFF. On failure `error` says why.
  bool Start(const std::string& profile, bool lineRate, std::string& error);

  // The port entry that lists the simulator: "ZQ Tester Simulator (pts/N)".
  SSerInfo Port() const;
  const std::string& TerminalPath() const { return m_terminalPath; }
  // Switches the simulated tester off and on (some boot loader updates ask
  // for it).
  void PowerCycle();
  // The cable to the simulated tester comes off or goes back on.
  void SetCableConnected(bool connected);
  // The simulated tester takes the next S-record line of a flash as bad.
  void RingBellOnNextRecord();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::string m_terminalPath;
};

}  // namespace console
