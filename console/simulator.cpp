/*
 * Runs a simulated tester and presents it as a port the wizard can open. Start picks a profile,
 * adjusts its options and builds one of two lines, in-memory or pseudo-terminal, behind a common
 * interface. The controls and Port() then work through that one line. Before a successful Start
 * the controls do nothing and the path is empty.
 */
#include "console/simulator.h"

#include "console/memory_port.h"
#include "console/simulator_line.h"
#include "platform/resource.h"
#include "platform/serial_port.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "sim/memory_line.h"
#include "sim/options.h"

namespace console {
namespace {

constexpr std::size_t kBuiltInTranscriptLimit = 64 * 1024;

// The simulated tester behind an in-memory line, and the opener that leads
// the wizard's open of kInProcessPortPath to it.
class InProcessLine final : public SimulatedLine {
 public:
  // The lambda keeps `this` and reads m_path and m_line at each open, so the object must stay at
  // its address; Start builds it on the heap.
  explicit InProcessLine(const sim::Options& options)
      : m_line(options), m_opener([this](const std::string& path) {
          return path == m_path ? OpenMemoryPort(m_line, path) : platform::OpenNativeSerialPort(path);
        }) {
    m_line.Start();
  }
  const std::string& PortPath() const override { return m_path; }
  void PowerCycle() override { m_line.PowerCycle(); }
  void SetCableConnected(bool connected) override { m_line.SetCableConnected(connected); }
  void RingBellOnNextRecord() override { m_line.RingBellOnNextRecord(); }

 private:
  // Declared ahead of the opener, which compares every requested path with it and so must not
  // outlive it.
  const std::string m_path = kInProcessPortPath;
  sim::MemoryLine m_line;
  const platform::ScopedSerialPortOpener m_opener;  // after the line: it goes first
};

}  // namespace

BuiltInSimulator::BuiltInSimulator() = default;
BuiltInSimulator::~BuiltInSimulator() = default;

std::vector<std::string> BuiltInSimulator::Profiles() {
  std::vector<std::string> names;
  for (const sim::Profile& profile : sim::Profiles()) names.push_back(profile.name);
  return names;
}

bool BuiltInSimulator::Start(const std::string& profile, bool lineRate, bool inProcess, std::string& error,
                             const std::string& serialNumber) {
  // An empty name takes the first profile, so the list must have at least one entry.
  std::optional<sim::Options> options = sim::FindProfile(profile.empty() ? Profiles().front() : profile);
  if (!options) {
    // Only the unknown name is handed back, not a sentence; a line that is already running is left
    // alone.
    error = profile;
    return false;
  }
  if (!serialNumber.empty()) options->identity.serialNumber = serialNumber;
  options->lineRate = lineRate;
  // Nobody reads the built-in tester's transcript; a demonstration may run
  // any number of upgrades, and each would add its image.
  options->transcriptLimit = kBuiltInTranscriptLimit;
  if (inProcess || !HasPseudoTerminals()) {
    m_line = std::make_unique<InProcessLine>(*options);
  } else {
    // A failure leaves m_line null, and any earlier line is gone by then.
    m_line = StartPseudoTerminalLine(*options, error);
  }
  return m_line != nullptr;
}

const std::string& BuiltInSimulator::PortPath() const {
  // A reference is returned, so the empty path needs an object that outlives the call.
  static const std::string none;
  return m_line ? m_line->PortPath() : none;
}

void BuiltInSimulator::PowerCycle() {
  if (m_line) m_line->PowerCycle();
}

void BuiltInSimulator::SetCableConnected(bool connected) {
  if (m_line) m_line->SetCableConnected(connected);
}

void BuiltInSimulator::RingBellOnNextRecord() {
  if (m_line) m_line->RingBellOnNextRecord();
}

SSerInfo BuiltInSimulator::Port() const {
  std::string name = PortPath();
  // Strips the prefix only at the very start: "/dev/pts/3" is shown as "pts/3", while "SIM" stays
  // whole. The open path below keeps its full form.
  if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
  SSerInfo port;
  port.strOpenPath = PortPath();
  port.strDisplayName = platform::Format(platform::LoadString(res::IDS_CONSOLE_SIM_PORT_NAME), {name});
  port.strDeviceText = platform::LoadString(res::IDS_CONSOLE_SIM_DESCRIPTION);
  port.bOnUsb = platform::FALSE;
  return port;
}

}  // namespace console
