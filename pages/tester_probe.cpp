/*
 * Asks the tester's console for its state up to kMaxProbeCycles times, moves it from the boot
 * loader to the monitor when needed, and leaves the information report or an unrecognised answer
 * in strReport.
 */
#include "pages/tester_probe.h"

#include "platform/clock.h"
#include "serial/reply_reader.h"
#include "serial/tester_commands.h"

namespace identification {

namespace tester = serial::tester_commands;

ProbeResult ProbeTester(serial::TesterLink& link, std::string& strReport) {
  strReport.clear();
  std::string strReply;
  // Ends whatever the console was doing; its answer tells nothing yet.
  link.SendText(tester::kLineFeedEtx);
  serial::ReadWholeReply(link, strReply);

  // A failed read or a boot loader that holds an image uses up a cycle. An answer with neither
  // prompt ends the probe at once, so asking again is up to the caller, as VerifyTester does until
  // its deadline.
  for (int cycle = 0; cycle < kMaxProbeCycles; ++cycle) {
    link.SendText(tester::kLineFeedEtxLineFeed);
    platform::Sleep(kProbeReplyWait);
    if (!serial::ReadWholeReply(link, strReply)) continue;
    const bool bBootLoader = serial::ReplyContains(strReply, tester::kBootPrompt);
    if (bBootLoader && serial::ReplyContains(strReply, tester::kNoImage)) return ProbeResult::NoImage;
    if (bBootLoader) {
      // Leave the boot loader for the firmware's monitor and look again.
      link.SendText(tester::kExit);
      link.SendText(tester::kInterrupt);
      continue;
    }
    if (serial::ReplyContains(strReply, tester::kMonitorPrompt)) {
      link.SendText(tester::kInfo);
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
