// Finding the tester on the open link and reading its information report.
//
// The identification page does it to judge the package against the tester;
// the upgrade page does it again after the main firmware stage, to see which
// firmware the tester now runs. Both must ask the same way, so the exchange
// lives here once.
//
// Thread safety: user-interface thread, while no worker uses the link. It
// blocks for the exchange: up to about 16 s against a line that never
// answers (kMaxProbeCycles of the read's wait and kProbeReplyWait).
#pragma once

#include <chrono>
#include <string>

#include "serial/tester_link.h"

namespace identification {

// The tester answers a probe within this time.
inline constexpr std::chrono::milliseconds kProbeReplyWait{500};
// The information report is complete this long after "info".
inline constexpr std::chrono::milliseconds kReportWait{250};
// A tester that keeps failing the read or answering at its boot loader with
// an image present counts as not found after this many cycles.
inline constexpr int kMaxProbeCycles = 10;

enum class ProbeResult {
  NoTester,  // nothing that answers as a tester
  NoImage,   // the boot loader says it holds no firmware image
  Report,    // the monitor answered "info"; the report is in strReport
};

// Brings the tester to its monitor (out of whatever its console was doing,
// out of its boot loader) and asks for its information report. The link
// must be in the interactive profile. For NoTester `strReport` gets the last
// answer that was heard, if any (it was neither a prompt nor a report).
ProbeResult ProbeTester(serial::TesterLink& link, std::string& strReport);

}  // namespace identification
