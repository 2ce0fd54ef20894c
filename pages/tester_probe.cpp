#include "pages/tester_probe.h"

#include "platform/clock.h"
#include "serial/reply_reader.h"
#include "serial/tester_console.h"

namespace identification {

namespace console = serial::console;

ProbeResult ProbeTester(serial::TesterLink& link, std::string& strReport) {
  strReport.clear();
  std::string strReply;
  // Ends whatever the console was doing; its answer tells nothing yet.
  link.SendText(console::kLineFeedEtx);
  serial::ReadWholeReply(link, strReply);

  for (int cycle = 0; cycle < kMaxProbeCycles; ++cycle) {
    link.SendText(console::kLineFeedEtxLineFeed);
    platform::Sleep(kProbeReplyWait);
    if (!serial::ReadWholeReply(link, strReply)) continue;
    const bool bBootLoader = serial::ReplyContains(strReply, console::kBootPrompt);
    if (bBootLoader && serial::ReplyContains(strReply, console::kNoImage)) return ProbeResult::NoImage;
    if (bBootLoader) {
      // Leave the boot loader for the firmware's monitor and look again.
      link.SendText(console::kExit);
      link.SendText(console::kInterrupt);
      continue;
    }
    if (serial::ReplyContains(strReply, console::kMonitorPrompt)) {
      link.SendText(console::kInfo);
      platform::Sleep(kReportWait);
      serial::ReadWholeReply(link, strReport, serial::ReplyEnd::Report);
      return ProbeResult::Report;
    }
    strReport = strReply;
    return ProbeResult::NoTester;
  }
  return ProbeResult::NoTester;
}

}  // namespace identification
