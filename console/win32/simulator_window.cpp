// On Windows the GUI has no "Simulated tester" window yet: the built-in
// simulated tester runs without one (its faults come from the profiles).
#include "console/simulator_window.h"

namespace console {

struct SimulatorWindow::Impl {};

SimulatorWindow::SimulatorWindow(BuiltInSimulator&) {}

SimulatorWindow::~SimulatorWindow() = default;

}  // namespace console
