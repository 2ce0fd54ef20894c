// Windows has no pseudo-terminals for the simulator: --simulate always runs
// it in-process, behind the in-memory line (simulator.cpp).
#include "console/simulator_line.h"

namespace console {

std::unique_ptr<SimulatedLine> StartPseudoTerminalLine(const sim::Options&, std::string& error) {
  error = "no pseudo-terminals on this system";
  return nullptr;
}

bool HasPseudoTerminals() { return false; }

}  // namespace console
