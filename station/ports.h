// Which ports the station has rows for, and which of them are there now.
//
// The rows come from the ports the user named (--port), the simulated
// testers the station started (--simulate=N), and, when the station looks
// for them itself (--all, the watch without ports), every port
// that discovery lists (the port page's own discovery), less those named
// with --skip. A port discovery lists is there while discovery lists it; a
// named path is there while it exists (a pseudo-terminal is never listed by
// discovery; on Windows a named port counts as always there).
//
// Thread safety: user-interface thread only.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace station {

struct PortEntry {
  std::string path;
  std::string displayName;
  std::optional<std::string> childSimulator;  // see Row::childSimulator
};

class PortCatalogue {
 public:
  PortCatalogue(std::vector<PortEntry> named, std::vector<std::string> skipped, bool discover)
      : m_named(std::move(named)), m_skipped(std::move(skipped)), m_discover(discover) {}

  // The ports for rows now: named first, then those discovery lists.
  std::vector<PortEntry> Current() const;
  // Of those, the paths that are there now.
  std::set<std::string> Present() const;

 private:
  std::vector<PortEntry> Discovered() const;

  std::vector<PortEntry> m_named;
  std::vector<std::string> m_skipped;
  bool m_discover;
};

// Whether a named port's path is there now (posix: it exists; win32: always).
bool PortPathExists(const std::string& path);

}  // namespace station
