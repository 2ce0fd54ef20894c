#include "console/simulator.h"

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "sim/line_simulator.h"
#include "sim/options.h"

namespace console {
namespace {
constexpr std::size_t kBuiltInTranscriptLimit = 64 * 1024;
}  // namespace

struct BuiltInSimulator::Impl {
  std::unique_ptr<sim::PtySimulator> simulator;
};

BuiltInSimulator::BuiltInSimulator() : m_impl(std::make_unique<Impl>()) {}
BuiltInSimulator::~BuiltInSimulator() = default;

std::vector<std::string> BuiltInSimulator::Profiles() {
  std::vector<std::string> names;
  for (const sim::Profile& profile : sim::Profiles()) names.push_back(profile.name);
  return names;
}

bool BuiltInSimulator::Start(const std::string& profile, bool lineRate, std::string& error) {
  std::optional<sim::Options> options = sim::FindProfile(profile.empty() ? Profiles().front() : profile);
  if (!options) {
    error = profile;
    return false;
  }
  options->lineRate = lineRate;
  // Nobody reads the built-in tester's transcript; a demonstration may run
  // any number of upgrades, and each would add its image.
  options->transcriptLimit = kBuiltInTranscriptLimit;
  m_impl->simulator = std::make_unique<sim::PtySimulator>(*options);
  if (!m_impl->simulator->Start(&error)) return false;
  m_terminalPath = m_impl->simulator->PortPath();
  return true;
}

void BuiltInSimulator::PowerCycle() {
  if (m_impl->simulator) m_impl->simulator->PowerCycle();
}

void BuiltInSimulator::SetCableConnected(bool connected) {
  if (m_impl->simulator) m_impl->simulator->SetCableConnected(connected);
}

void BuiltInSimulator::RingBellOnNextRecord() {
  if (m_impl->simulator) m_impl->simulator->RingBellOnNextRecord();
}

SSerInfo BuiltInSimulator::Port() const {
  std::string name = m_terminalPath;
  if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
  SSerInfo port;
  port.strOpenPath = m_terminalPath;
  port.strDisplayName = platform::Format(platform::LoadString(res::IDS_CONSOLE_SIM_PORT_NAME), {name});
  port.strDeviceText = platform::LoadString(res::IDS_CONSOLE_SIM_DESCRIPTION);
  port.bOnUsb = platform::FALSE;
  return port;
}

}  // namespace console
