// The "Simulated tester" window: with --simulate in the GUI, a small window
// beside the wizard offers what a person would do to a real tester and its
// cable (and what SIGUSR1 and the fault options do from a terminal): cycle
// its power, unplug and plug in the cable, have it ring the bell on the next
// S-record line. So every end state of the wizard can be seen from the GUI.
//
// Thread safety: user-interface thread only.
#pragma once

#include <memory>

namespace console {

class BuiltInSimulator;

class SimulatorWindow {
 public:
  // Shows the window at the top right of the screen (the wizard is centred).
  explicit SimulatorWindow(BuiltInSimulator& simulator);
  ~SimulatorWindow();
  SimulatorWindow(const SimulatorWindow&) = delete;
  SimulatorWindow& operator=(const SimulatorWindow&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace console
