#include "station/ports.h"

#include <algorithm>

#include "serial/port_discovery.h"

namespace station {

std::vector<PortEntry> PortCatalogue::Discovered() const {
  std::vector<PortEntry> found;
  if (!m_discover) return found;
  PortList ports;
  try {
    serial::FindSerialPorts(ports);
  } catch (const std::string&) {
    // What discovery found before it failed is still there (as on the port
    // page, the failure itself is not shown); the next look tries again.
  }
  for (const SSerInfo& port : ports) found.push_back({port.strOpenPath, port.strDisplayName, std::nullopt});
  return found;
}

std::vector<PortEntry> PortCatalogue::Current() const {
  std::vector<PortEntry> ports = m_named;
  for (PortEntry& port : Discovered()) {
    const bool known =
        std::any_of(ports.begin(), ports.end(), [&](const PortEntry& entry) { return entry.path == port.path; });
    if (!known) ports.push_back(std::move(port));
  }
  std::erase_if(ports, [this](const PortEntry& port) {
    return std::find(m_skipped.begin(), m_skipped.end(), port.path) != m_skipped.end();
  });
  return ports;
}

std::set<std::string> PortCatalogue::Present() const {
  std::set<std::string> present;
  for (const PortEntry& port : m_named) {
    if (port.childSimulator || PortPathExists(port.path)) present.insert(port.path);
  }
  for (const PortEntry& port : Discovered()) present.insert(port.path);
  for (const std::string& skipped : m_skipped) present.erase(skipped);
  return present;
}

}  // namespace station
