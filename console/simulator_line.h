// Backend-internal to the built-in simulator (simulator.cpp): the line the
// simulated tester sits on, as the front end drives it. Two kinds: the
// pseudo-terminal simulator (posix/simulator_line.cpp; none on Windows,
// win32/simulator_line.cpp) and the in-memory line (simulator.cpp).
//
// Thread safety: as BuiltInSimulator (user-interface thread; the simulator
// runs its own thread behind it).
#pragma once

#include <memory>
#include <string>

#include "sim/options.h"

namespace console {

class SimulatedLine {
 public:
  virtual ~SimulatedLine() = default;
  // The open path of the port the wizard uses.
  virtual const std::string& PortPath() const = 0;
  virtual void PowerCycle() = 0;
  virtual void SetCableConnected(bool connected) = 0;
  virtual void RingBellOnNextRecord() = 0;
};

// The simulated tester on a new pseudo-terminal; null, with the reason in
// `error`, when none can be made (or the system has none).
std::unique_ptr<SimulatedLine> StartPseudoTerminalLine(const sim::Options& options, std::string& error);
// Whether this system has pseudo-terminals for the simulator.
bool HasPseudoTerminals();

}  // namespace console
