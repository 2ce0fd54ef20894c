/*
 * Puts the simulator behind the SimulatedLine interface: the factory builds and starts an adapter,
 * which owns its simulator and forwards each call to it.
 */
#include "console/simulator_line.h"
#include "sim/line_simulator.h"

namespace console {
namespace {

class PseudoTerminalLine final : public SimulatedLine {
 public:
  explicit PseudoTerminalLine(const sim::Options& options) : m_simulator(options) {}
  bool Start(std::string& error) { return m_simulator.Start(&error); }
  const std::string& PortPath() const override { return m_simulator.PortPath(); }
  void PowerCycle() override { m_simulator.PowerCycle(); }
  void SetCableConnected(bool connected) override { m_simulator.SetCableConnected(connected); }
  void RingBellOnNextRecord() override { m_simulator.RingBellOnNextRecord(); }

 private:
  sim::PtySimulator m_simulator;
};

}  // namespace

std::unique_ptr<SimulatedLine> StartPseudoTerminalLine(const sim::Options& options, std::string& error) {
  auto line = std::make_unique<PseudoTerminalLine>(options);
  // On a failed start the line is destroyed here and the caller gets null, so a line handed out
  // has started.
  if (!line->Start(error)) return nullptr;
  return line;
}

// A fixed answer that tries nothing: a start can still fail after it.
bool HasPseudoTerminals() { return true; }

}  // namespace console
