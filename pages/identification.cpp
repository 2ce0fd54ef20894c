/*
 * Cuts the values out of a tester's report, judges them against the package and writes the result
 * as RTF. ReadTesterInfo comes first; its values go to Judge for the verdicts and to DecideHipot
 * for the Hipot decision, and ComposeReport joins both results into the text that AddReportLine
 * can extend. No state is kept between calls: DecideHipot writes through its reference parameters,
 * and the other functions return what they find. Bad input leads to empty values, saturated
 * numbers or a refusing verdict.
 */
#include "pages/identification.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/tester_commands.h"

namespace identification {
namespace {

namespace tester = serial::tester_commands;

constexpr std::size_t kSerialPositions = 10;  // only these positions of a serial number count
constexpr std::size_t kVersionNumbers = 3;    // major, minor, build
constexpr std::int32_t kLastOldHipotBuild = 15;
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kNoSerialNumber = "NONE";

std::int32_t Saturated(long long value) {
  return static_cast<std::int32_t>(
      std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  // Text of white space alone has no first character to cut from, and substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Reads the value behind `key`, searched from `from`, up to `closing`.
// Moves `from` to the end of the value when the key is there.
std::string ReadValue(std::string_view report, std::string_view key, char closing, std::size_t& from) {
  const std::size_t keyAt = report.find(key, from);
  if (keyAt == std::string_view::npos) return {};
  const std::size_t start = keyAt + key.size();
  const std::size_t end = report.find(closing, start);
  if (end == std::string_view::npos) {
    // The key counts as passed even without a value, so the next search starts behind it.
    from = start;
    return {};
  }
  from = end;
  return std::string(report.substr(start, end - start));
}

// The first three pieces of a version between dots; a run of dots is one
// separator and leading dots are skipped.
std::vector<std::string_view> VersionPieces(std::string_view version) {
  // For example, "..4.2..17.9" gives "4", "2" and "17"; the fourth number is not read.
  std::vector<std::string_view> numbers;
  std::size_t position = 0;
  while (numbers.size() < kVersionNumbers) {
    position = version.find_first_not_of('.', position);
    if (position == std::string_view::npos) break;
    // The last piece has no dot behind it; min turns npos into the end of the text.
    const std::size_t end = std::min(version.find('.', position), version.size());
    numbers.push_back(version.substr(position, end - position));
    position = end;
  }
  return numbers;
}

// True when the decimal conversion finds digits in `text`.
bool HasDecimalNumber(std::string_view text) {
  std::size_t i = text.find_first_not_of(kWhiteSpace);
  if (i == std::string_view::npos) return false;
  // A sign alone is no number: "-" ends here and the bounds check below returns false.
  if (text[i] == '+' || text[i] == '-') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool MaskMatches(std::string_view serial, std::string_view mask) {
  for (std::size_t i = 0; i < kSerialPositions; ++i) {
    const bool serialEnded = i >= serial.size();
    const bool maskEnded = i >= mask.size();
    // These two tests also keep the indexing below within both texts. A '*' stands for exactly one
    // character: "AB*" matches "AB7" but neither "AB" nor "AB77". Characters from the eleventh on
    // are not compared.
    if (serialEnded && maskEnded) return true;
    if (serialEnded || maskEnded) return false;
    if (mask[i] != '*' && mask[i] != serial[i]) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is undefined for negative values, which a plain char above 0x7F can have.
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// A verdict text of several lines keeps its line breaks in the RTF report.
std::string WithParagraphBreaks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // The line break that follows ends the control word; without it, "\par" would run into the
    // letters of the next line.
    if (c == '\n') out += "\\par";
    out += c;
  }
  return out;
}

}  // namespace

TesterInfo ReadTesterInfo(std::string_view report) {
  report = report.substr(0, report.find('\0'));  // a reply's text ends at its first NUL
  TesterInfo info;
  std::size_t from = 0;
  info.strFwVersion = ReadValue(report, tester::kFwVersionKey, '\r', from);
  info.strBuildDate = ReadValue(report, tester::kBuildDateKey, '\r', from);
  info.strSerialNumber = ReadValue(report, tester::kSerialNumberKey, '\r', from);
  info.strUiVersion = ReadValue(report, tester::kUiVersionKey, '\r', from);
  std::size_t hipotFrom = 0;
  // The value runs up to '\n', so a '\r' in front of that is still part of it until Trimmed
  // removes it.
  info.strHipotVersion = std::string(Trimmed(ReadValue(report, tester::kHipotVersionKey, '\n', hipotFrom)));
  return info;
}

std::int32_t DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && kWhiteSpace.find(text[i]) != std::string_view::npos) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  // One above the largest 32-bit value, so that "-2147483648" keeps its exact value; without the
  // sign, the same digits saturate to 2147483647.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at every digit keeps the product small, so a digit string of any length cannot
    // overflow the 64-bit value.
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  return Saturated(negative ? -value : value);
}

std::int32_t CompareFirmwareVersion(std::string_view version, std::int32_t nPkgBuild) {
  const std::vector<std::string_view> numbers = VersionPieces(version);
  // Major and minor number play no part: "3.0.40" and "1.9.40" both give 2 against package build
  // 42.
  const std::int32_t build = numbers.size() == kVersionNumbers ? DecimalValue(numbers.back()) : 0;
  // Subtracted in 64 bits, since a large negative build would overflow a 32-bit difference.
  return Saturated(static_cast<long long>(nPkgBuild) - build);
}

std::optional<FirmwareVersion> ReadFirmwareVersion(std::string_view version) {
  const std::vector<std::string_view> numbers = VersionPieces(version);
  // "1.2.x" is refused here although it has three pieces, while "1.2.3b" passes with build 3.
  if (numbers.size() != kVersionNumbers || !std::all_of(numbers.begin(), numbers.end(), HasDecimalNumber)) {
    return std::nullopt;
  }
  return FirmwareVersion{DecimalValue(numbers[0]), DecimalValue(numbers[1]), DecimalValue(numbers[2])};
}

bool MatchSerialMask(std::string_view serial, const std::vector<std::string>& masks) {
  // Without this test an empty mask would match an empty serial number, as both end at position 0.
  if (serial.empty()) return false;
  return std::any_of(masks.begin(), masks.end(),
                     [serial](const std::string& mask) { return MaskMatches(serial, mask); });
}

bool IsSerialNumberValid(std::string_view serial, const std::vector<std::string>& masks) {
  return EqualsNoCase(serial, kNoSerialNumber) || MatchSerialMask(serial, masks);
}

// Assumes an upgrade and withdraws it when a test fails. "1.3.16" gives build 16, variant 3 and an
// upgrade, and returns "1.3"; "1.3.15" differs only in build 15 and no upgrade. "1.16" still sets
// build 16, but what remains, "1", names no variant, so there is no upgrade and nHipotVariant
// keeps its old value.
std::string DecideHipot(std::string_view strHipotVersion, HipotInfo& hipot, std::int32_t& nHipotVariant) {
  std::string version(strHipotVersion);
  if (version.empty()) return platform::LoadString(res::IDS_NOT_AVAILABLE);
  hipot.bUpgrade = platform::TRUE;
  const std::size_t buildDot = version.rfind('.');
  if (buildDot == std::string::npos) {
    hipot.bUpgrade = platform::FALSE;
    return version;
  }
  if (buildDot != 0) {
    hipot.nBuild = DecimalValue(std::string_view(version).substr(buildDot + 1));
    // Compared unsigned, so that a negative build counts as a large one.
    if (static_cast<std::uint32_t>(hipot.nBuild) <= static_cast<std::uint32_t>(kLastOldHipotBuild)) {
      hipot.bUpgrade = platform::FALSE;
    }
  }
  version.erase(buildDot);
  const std::size_t variantDot = version.rfind('.');
  if (variantDot == std::string::npos || variantDot == 0) {
    hipot.bUpgrade = platform::FALSE;
  } else {
    nHipotVariant = DecimalValue(std::string_view(version).substr(variantDot + 1));
  }
  return version;
}

Judgement Judge(const TesterInfo& info, std::int32_t nPkgBuild, const std::vector<std::string>& masks, bool bForce) {
  using platform::LoadString;
  Judgement judgement;
  const std::int32_t difference = CompareFirmwareVersion(info.strFwVersion, nPkgBuild);
  // Tested before the difference, because an unreadable version can pass for an old one: an empty
  // text against package build 42 gives 42.
  const bool readable = ReadFirmwareVersion(info.strFwVersion).has_value();
  if (!readable) {
    judgement.version = {kColorDarkRed, LoadString(res::IDS_UNREADABLE_FIRMWARE)};
    judgement.bProceed = false;
  } else if (difference > 0) {
    judgement.version = {kColorDarkGreen, LoadString(res::IDS_OLDER_FIRMWARE)};
  } else if (difference == 0) {
    judgement.version = {kColorDarkRed, LoadString(res::IDS_SAME_FIRMWARE)};
    judgement.bProceed = false;
  } else {
    judgement.version = {kColorDarkRed, LoadString(res::IDS_NEWER_FIRMWARE)};
    judgement.bProceed = false;
  }
  // Must stand between the two checks: here it lifts only a refusal for the version, and the
  // serial number can still refuse below. After that check it would override both.
  if (bForce && readable) judgement.bProceed = true;
  judgement.version.strText = WithParagraphBreaks(judgement.version.strText);

  if (IsSerialNumberValid(info.strSerialNumber, masks)) {
    judgement.serialNumber = {kColorDarkGreen, LoadString(res::IDS_SERIAL_VALID)};
  } else {
    judgement.serialNumber = {kColorDarkRed, LoadString(res::IDS_SERIAL_NOT_VALID)};
    judgement.bProceed = false;
  }

  judgement.advice = judgement.bProceed ? Verdict{kColorDarkGreen, LoadString(res::IDS_PLEASE_CONTINUE)}
                                        : Verdict{kColorDarkRed, LoadString(res::IDS_SHOULD_NOT_APPLY)};
  return judgement;
}

std::string EscapeRtf(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      escaped += '\\';
      escaped += c;
    } else if (byte > 0x7F) {
      // Four characters and the closing NUL fill the buffer exactly. The unsigned byte keeps %02x
      // to two digits: 0xE9 becomes \'e9.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\'%02x", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The verdict texts go in unescaped because they are RTF already; escaping them would show their
// "\par" as text. The order of the values must match the places in the format string.
std::string ComposeReport(const TesterInfo& info, const std::string& strHipotShown, const Judgement& judgement) {
  return platform::Format(platform::LoadString(res::IDS_REPORT_FORMAT),
                          {EscapeRtf(info.strFwVersion), EscapeRtf(info.strBuildDate), EscapeRtf(info.strUiVersion),
                           EscapeRtf(strHipotShown), EscapeRtf(info.strSerialNumber), judgement.version.nColor,
                           judgement.version.strText, judgement.serialNumber.nColor, judgement.serialNumber.strText,
                           judgement.advice.nColor, judgement.advice.strText});
}

std::string AddReportLine(const std::string& strReport, const std::string& strLine, bool bWarning) {
  if (strLine.empty()) return strReport;
  if (strReport.rfind("{\\rtf", 0) != 0) return strReport + "\n" + strLine;
  // The last brace closes the whole document, so the paragraph has to go in front of it. It stays
  // last afterwards, so repeated calls add their lines in call order.
  const std::size_t end = strReport.rfind('}');
  const std::string paragraph =
      "\\pard\\cf" + std::to_string(bWarning ? kColorDarkRed : 0) + "\\f1\\fs16 " + EscapeRtf(strLine) + "\\cf0\\par\n";
  return strReport.substr(0, end) + paragraph + strReport.substr(end);
}

}  // namespace identification
