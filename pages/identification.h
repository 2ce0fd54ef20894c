// What the identification page makes of the tester's information report:
// the values it reads out of it, the three verdicts, the Hipot decision and
// the RTF report it shows. Plain functions of their inputs, so that each
// rule can be checked with a table of cases; CAnalyzerPg feeds them the
// application's state and writes back what they decide.
//
// Thread safety: pure functions (the verdict texts come from the string
// table); any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/zq_upgrade_app.h"

namespace identification {

// The five values of the information report, as the tester sent them.
struct TesterInfo {
  std::string strFwVersion;
  std::string strBuildDate;
  std::string strSerialNumber;
  std::string strUiVersion;
  std::string strHipotVersion;  // white space removed from both ends
};

// Cuts the values out of the report text (the text ends at its first NUL,
// as every reply does). The first four keys are looked for in their order,
// each behind the previous value, and their values end before the next
// "\r"; the Hipot version is looked for from the start and ends before the
// next "\n". A missing key, or one without its closing character, gives an
// empty value; the next key is then looked for where the last value found
// ended.
TesterInfo ReadTesterInfo(std::string_view report);

// The C library's decimal conversion: leading white space, an optional sign,
// digits up to the first other character; no digits give 0. Values beyond
// the 32-bit range saturate.
std::int32_t DecimalValue(std::string_view text);

// The package build minus the build (third number) of the tester's firmware
// version; a version with fewer than three numbers has build 0. Positive:
// the tester's firmware is older. Saturates instead of overflowing.
std::int32_t CompareFirmwareVersion(std::string_view version, std::int32_t nPkgBuild);

// A firmware version as the program compares it.
struct FirmwareVersion {
  std::int32_t nMajor = 0;
  std::int32_t nMinor = 0;
  std::int32_t nBuild = 0;
  bool operator==(const FirmwareVersion&) const = default;
};

// The three numbers of a version as CompareFirmwareVersion splits it, each
// read as DecimalValue reads it; nothing when there are fewer than three or
// one of them holds no digits, so that an empty, missing or garbled version
// is never taken for build 0.
std::optional<FirmwareVersion> ReadFirmwareVersion(std::string_view version);

// True when a mask matches the serial number over positions 0 to 9: at each
// position both texts have ended, or both hold the same character, or the
// mask holds '*' where the serial number still has a character. An empty
// serial number matches no mask.
bool MatchSerialMask(std::string_view serial, const std::vector<std::string>& masks);

// "NONE" in any letter case, or a serial number that a mask matches.
bool IsSerialNumberValid(std::string_view serial, const std::vector<std::string>& masks);

// The Hipot decision for a non-empty Hipot version: writes `hipot` and
// `nHipotVariant` as the version says and returns the version as the report
// shows it (cut before its last '.'). An empty version changes nothing and
// shows as "N/A".
std::string DecideHipot(std::string_view strHipotVersion, HipotInfo& hipot, std::int32_t& nHipotVariant);

// Colour indexes of the report's colour table.
inline constexpr int kColorDarkRed = 1;
inline constexpr int kColorDarkGreen = 2;

struct Verdict {
  int nColor = 0;
  std::string strText;  // RTF
};

struct Judgement {
  Verdict version;
  Verdict serialNumber;
  Verdict advice;
  bool bProceed = true;  // Next is offered
};

// The version verdict ("-F" sets it aside), the serial-number verdict (which
// "-F" does not) and the advice that follows from both. A version that cannot
// be read is no reason to go on: its verdict says so, and only the force
// check box (not "-F") offers Next.
Judgement Judge(const TesterInfo& info, std::int32_t nPkgBuild, const std::vector<std::string>& masks, bool bForce);

// A value for the RTF report: '\', '{' and '}' escaped, bytes above 0x7F as
// \'hh, so that nothing a tester reports can change the report's formatting.
std::string EscapeRtf(std::string_view value);

// String 101 filled in with the tester's values (escaped) and the verdicts.
// `strHipotShown` is the Hipot version as DecideHipot returned it.
std::string ComposeReport(const TesterInfo& info, const std::string& strHipotShown, const Judgement& judgement);

// The report with one line more at its end: for the RTF report a paragraph
// of its own (escaped; dark red for a warning), for a plain-text report a
// line of its own. An empty line leaves the report as it is.
std::string AddReportLine(const std::string& strReport, const std::string& strLine, bool bWarning);

}  // namespace identification
