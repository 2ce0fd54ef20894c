#include "console/simulator.h"

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace console {

struct BuiltInSimulator::Impl {};

BuiltInSimulator::BuiltInSimulator() = default;
BuiltInSimulator::~BuiltInSimulator() = default;

std::vector<std::string> BuiltInSimulator::Profiles() {
  // TODO(console): from the simulator library when it lands.
  return {"demo", "uptodate", "hipot", "noimage", "badserial", "bell"};
}

bool BuiltInSimulator::Start(const std::string&, bool, std::string& error) {
  error = "not yet available";
  return false;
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
