// The identification page's rules as tables: the report reading, the
// verdicts, the Hipot decision and the composed report.
#include <gtest/gtest.h>

#include "pages/identification.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace {

using namespace identification;
using namespace std::string_literals;
using platform::LoadString;

// The build number the package is taken to have in these tests. A tester with build 210 is older,
// 211 the same and 212 newer.
constexpr std::int32_t kPackageBuild = 211;

TEST(IdentificationReport, ValuesAreCutOutByTheirKeys) {
  // The expected values stand in the order firmware version, build date, serial number, UI
  // version, Hipot version. A key that is not found leaves its value empty and does not stop the
  // search: with BUILD_DATE before FW_VERSION the date is lost, but SERIAL_NUMBER behind both is
  // still read. The suffix s on the text with the NUL keeps the bytes after it; a plain literal
  // would end there, and the case would test nothing.
  const struct {
    std::string report;
    TesterInfo expected;
  } cases[] = {
      {"info\r\nFW_VERSION=4.0.210\r\nBUILD_DATE=Mar  3 2011\r\nSERIAL_NUMBER=AB1234567\r\nUI_VERSION=2.1\r\n"
       "HIPOT_VERSION=1.1.20\r\nMon>",
       {"4.0.210", "Mar  3 2011", "AB1234567", "2.1", "1.1.20"}},
      // White space around the Hipot version goes.
      {"HIPOT_VERSION= \t 1.1.20 \r\n", {"", "", "", "", "1.1.20"}},
      {"FW_VERSION=1.2.3\rBUILD_DATE=x\rSERIAL_NUMBER=NONE\rUI_VERSION=9\r", {"1.2.3", "x", "NONE", "9", ""}},
      // A value without its closing character is empty.
      {"FW_VERSION=1.2.3\rUI_VERSION=9", {"1.2.3", "", "", "", ""}},
      {"HIPOT_VERSION=1.1.20", {"", "", "", "", ""}},
      // Keys out of order: each is looked for behind the value before it.
      {"BUILD_DATE=d\rFW_VERSION=1.2.3\rSERIAL_NUMBER=S\r", {"1.2.3", "", "S", "", ""}},
      // The Hipot version is looked for from the start, wherever it stands.
      {"HIPOT_VERSION=2.3.16\nFW_VERSION=1.2.3\r", {"1.2.3", "", "", "", "2.3.16"}},
      // The text of a reply ends at its first NUL.
      {"FW_VERSION=1.2.3\r\0SERIAL_NUMBER=S\r"s, {"1.2.3", "", "", "", ""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const TesterInfo info = ReadTesterInfo(c.report);
    EXPECT_EQ(info.strFwVersion, c.expected.strFwVersion);
    EXPECT_EQ(info.strBuildDate, c.expected.strBuildDate);
    EXPECT_EQ(info.strSerialNumber, c.expected.strSerialNumber);
    EXPECT_EQ(info.strUiVersion, c.expected.strUiVersion);
    EXPECT_EQ(info.strHipotVersion, c.expected.strHipotVersion);
  }
}

TEST(IdentificationVersion, OnlyTheBuildIsComparedWithThePackage) {
  // The result is the package's build minus the third number of the version, so it is positive for
  // an older tester: 211 - 210 = 1, 211 - 3 = 208, 211 - (-5) = 216. The first two numbers play no
  // part. Runs of dots count as one separator, and a missing or unreadable third number is 0,
  // which gives 211. In the last case the number is held at the lowest 32-bit value, and the
  // difference, too large then, at the highest.
  const struct {
    const char* version;
    std::int32_t difference;
  } cases[] = {
      {"4.0.210", 1},
      {"5.3.210", 1},
      {"5.0.211", 0},
      {"6.0.212", -1},
      {"..4...0..211.", 0},
      {"1.2.3.4", 208},
      {" 1. 2. +211x", 0},
      {"1.2.-5", 216},
      {"1.2", 211},
      {"211", 211},
      {"", 211},
      {"a.b.c", 211},
      {"1.2.99999999999", kPackageBuild - std::numeric_limits<std::int32_t>::max()},
      {"1.2.-99999999999", std::numeric_limits<std::int32_t>::max()},  // saturates, keeps its sign
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareFirmwareVersion(c.version, kPackageBuild), c.difference) << c.version;
  }
  // The same limit at the other end: -10 - 2147483647 lies below the 32-bit range and must stay at
  // its lowest value instead of wrapping to a positive one, which would make a newer tester look
  // older.
  EXPECT_EQ(CompareFirmwareVersion("1.2.2147483647", -10), std::numeric_limits<std::int32_t>::min());
}

TEST(IdentificationVersion, DecimalConversionAsTheCLibraryDoesIt) {
  // White space, then one sign, then digits up to the first other character; without a digit right
  // after the sign the value is 0. Numbers outside 32 bits stop at the nearest limit. The lowest
  // value is written as a subtraction because 2147483648 by itself does not fit a 32-bit int.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"42", 42},
               {" \t\r\n-7x", -7},
               {"+3", 3},
               {"x3", 0},
               {"", 0},
               {"- 3", 0},
               {"2147483647", 2147483647},
               {"2147483648", 2147483647},
               {"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

TEST(IdentificationSerialNumber, MasksNoneAndLengths) {
  // A '*' stands for any one character, the others must match exactly, capitals included. One
  // fitting mask is enough.
  const std::vector<std::string> masks = {"AB12*****", "ZX9876543*"};
  // At most ten characters are compared, and the end of the text counts as one of them. A mask of
  // nine therefore fixes the length at nine, while a mask of ten lets longer serial numbers pass.
  // NONE in any case of letters is valid even without masks, but NONE1 is an ordinary serial
  // number. An empty serial number fails even against an empty mask, and an empty mask does not
  // keep the next one from being tried.
  const struct {
    const char* serial;
    std::vector<std::string> masks;
    bool valid;
  } cases[] = {
      {"AB1234567", masks, true},
      {"AB1334567", masks, false},
      {"AB12345678", masks, false},  // its tenth character meets the end of the mask
      {"AB12", masks, false},        // the mask still has '*' where the serial number has ended
      {"ab1234567", masks, false},
      {"ZX98765430", masks, true},
      {"ZX98765430-TAIL", masks, true},  // only the first ten characters count
      {"ZX9876543", masks, false},
      {"NONE", masks, true},
      {"none", {}, true},
      {"NoNe", {}, true},
      {"NONE1", masks, false},
      {"AB1234567", {}, false},
      {"", masks, false},
      {"", {""}, false},
      {"AB1234567", {"", "AB1234567"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSerialNumberValid(c.serial, c.masks), c.valid) << c.serial;
  }
}

TEST(IdentificationJudgement, VerdictsColoursAndAdvice) {
  const std::vector<std::string> masks = {"AB12*****"};
  // Going on takes a valid serial number and a readable version that is either older than the
  // package or overridden by `force`. The two rows with 6.0.212 differ in `force` alone: the text
  // and the colour stay, only the advice changes. A serial number that is not valid is not
  // overridden.
  const struct {
    const char* version;
    const char* serial;
    bool force;
    int versionText;
    int versionColor;
    int serialText;
    bool proceed;
  } cases[] = {
      {"4.0.210", "AB1234567", false, res::IDS_OLDER_FIRMWARE, kColorDarkGreen, res::IDS_SERIAL_VALID, true},
      {"5.0.211", "AB1234567", false, res::IDS_SAME_FIRMWARE, kColorDarkRed, res::IDS_SERIAL_VALID, false},
      {"6.0.212", "AB1234567", false, res::IDS_NEWER_FIRMWARE, kColorDarkRed, res::IDS_SERIAL_VALID, false},
      {"6.0.212", "AB1234567", true, res::IDS_NEWER_FIRMWARE, kColorDarkRed, res::IDS_SERIAL_VALID, true},
      {"4.0.210", "XY1234567", false, res::IDS_OLDER_FIRMWARE, kColorDarkGreen, res::IDS_SERIAL_NOT_VALID, false},
      {"4.0.210", "XY1234567", true, res::IDS_OLDER_FIRMWARE, kColorDarkGreen, res::IDS_SERIAL_NOT_VALID, false},
      // A version that cannot be read is no reason to go on, "-F" or not:
      // only the force check box offers Next then.
      {"4.0", "none", false, res::IDS_UNREADABLE_FIRMWARE, kColorDarkRed, res::IDS_SERIAL_VALID, false},
      {"", "AB1234567", false, res::IDS_UNREADABLE_FIRMWARE, kColorDarkRed, res::IDS_SERIAL_VALID, false},
      {"4.0.x", "AB1234567", true, res::IDS_UNREADABLE_FIRMWARE, kColorDarkRed, res::IDS_SERIAL_VALID, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.serial + (c.force ? " -F" : ""));
    TesterInfo info;
    info.strFwVersion = c.version;
    info.strSerialNumber = c.serial;
    const Judgement judgement = Judge(info, kPackageBuild, masks, c.force);
    EXPECT_EQ(judgement.version.strText, LoadString(c.versionText));
    EXPECT_EQ(judgement.version.nColor, c.versionColor);
    EXPECT_EQ(judgement.serialNumber.strText, LoadString(c.serialText));
    // The table has no column for this colour, nor for the advice below, because they follow from
    // the others: green for a valid serial number or for going on, red otherwise.
    EXPECT_EQ(judgement.serialNumber.nColor, c.serialText == res::IDS_SERIAL_VALID ? kColorDarkGreen : kColorDarkRed);
    EXPECT_EQ(judgement.bProceed, c.proceed);
    EXPECT_EQ(judgement.advice.strText, LoadString(c.proceed ? res::IDS_PLEASE_CONTINUE : res::IDS_SHOULD_NOT_APPLY));
    EXPECT_EQ(judgement.advice.nColor, c.proceed ? kColorDarkGreen : kColorDarkRed);
  }
}

TEST(IdentificationVersion, ReadsThreeNumbersOrNothing) {
  // Stricter than CompareFirmwareVersion above, which takes a missing third number for 0 and would
  // make "2.21" look like a very old build. Here three numbers must be found, each starting with a
  // digit once dots and white space are passed; what follows the third is ignored.
  const struct {
    const char* text;
    std::optional<FirmwareVersion> version;
  } cases[] = {
      {"2.21.369", FirmwareVersion{2, 21, 369}},
      {" 2.21.369 ", FirmwareVersion{2, 21, 369}},
      {"2..21.369", FirmwareVersion{2, 21, 369}},  // a run of dots is one separator
      {"2.21.369.4", FirmwareVersion{2, 21, 369}},
      {"2.21.369rc", FirmwareVersion{2, 21, 369}},
      {"", std::nullopt},
      {"2.21", std::nullopt},
      {"2.21.", std::nullopt},
      {"2.x.369", std::nullopt},
      {"v2.21.369", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFirmwareVersion(c.text), c.version) << '"' << c.text << '"';
  }
}

TEST(IdentificationHipot, DecisionFromTheHipotVersion) {
  // The values that stand in the outputs before the call. They differ from what the versions in
  // the table yield, so a case that expects them shows that the field was left alone.
  constexpr std::int32_t kEarlierBuild = 77;
  constexpr std::int32_t kEarlierVariant = 9;
  const struct {
    const char* version;
    bool upgrade;
    std::int32_t build;
    std::int32_t variant;
    const char* shown;
  } cases[] = {
      {"1.1.20", true, 20, 1, "1.1"},
      {"2.3.16", true, 16, 3, "2.3"},
      {"2.3.15", false, 15, 3, "2.3"},
      {"3.40", false, 40, kEarlierVariant, "3"},
      {"17", false, kEarlierBuild, kEarlierVariant, "17"},
      {"1.2.-1", true, -1, 2, "1.2"},  // a negative build counts as a large one
      {"1.2.0", false, 0, 2, "1.2"},
      {"7.1.2.30", true, 30, 2, "7.1.2"},
      {".5", false, kEarlierBuild, kEarlierVariant, ""},
      {"1..20", true, 20, 0, "1."},  // the rules as they stand: an empty variant number is 0
      {"", false, kEarlierBuild, kEarlierVariant, "N/A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // The flag starts as FALSE, so the table cannot tell a flag left alone from one set to FALSE;
    // the block after the loop starts from TRUE for that reason.
    HipotInfo hipot{platform::FALSE, kEarlierBuild};
    std::int32_t variant = kEarlierVariant;
    EXPECT_EQ(DecideHipot(c.version, hipot, variant), c.shown);
    EXPECT_EQ(hipot.bUpgrade != platform::FALSE, c.upgrade);
    EXPECT_EQ(hipot.nBuild, c.build);
    EXPECT_EQ(variant, c.variant);
  }
  // Nothing reported keeps an earlier decision for an upgrade as well.
  HipotInfo due{platform::TRUE, 20};
  std::int32_t variant = 1;
  DecideHipot("", due, variant);
  EXPECT_EQ(due.bUpgrade, platform::TRUE);
  EXPECT_EQ(due.nBuild, 20);
  EXPECT_EQ(variant, 1);
}

TEST(IdentificationReport, TesterValuesAreEscapedForTheRtfReport) {
  // In RTF a backslash starts a control word and braces open and close groups. Unescaped, the
  // third value would close the report's group and bring in its own formatting. Bytes from 0x80 up
  // become \' and two small hex digits.
  const struct {
    std::string value;
    std::string escaped;
  } cases[] = {
      {"4.0.210", "4.0.210"},
      {"a\\b{c}d", "a\\\\b\\{c\\}d"},
      {"}\\par\\cf1 x{", "\\}\\\\par\\\\cf1 x\\{"},
      {"caf\xe9\xff\x80", "caf\\'e9\\'ff\\'80"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeRtf(c.value), c.escaped) << c.value;
}

TEST(IdentificationReport, ComposedReportByteForByte) {
  // Build 210 is older than 211, which gives the green verdict, and "XY{1}" does not fit the mask,
  // which gives the two red lines. The braces and the backslash in the values show the escaping at
  // work inside the report.
  TesterInfo info{"4.0.210", "Mar  3 2011", "XY{1}", "2\\1", "1.1.20"};
  const Judgement judgement = Judge(info, kPackageBuild, {"AB12*****"}, false);
  // The Hipot text is an argument of its own: the report shows "1\xe9", not the 1.1.20 in `info`.
  // \cf1 and \cf2 are the red and green of the colour table, \cf0 is the default colour. The
  // verdicts bring their own RTF, such as \b not\b0, and so must go in unescaped, unlike the
  // tester's values.
  EXPECT_EQ(ComposeReport(info, "1\xe9", judgement),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
            "{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}}\n"
            "{\\colortbl ;\\red128\\green0\\blue0;\\red0\\green128\\blue0;}\n"
            "\\viewkind4\\uc1\\pard\\b\\f0\\fs16 Analyzer Information:\\b0\\par\n"
            "\\pard\\li630 Firmware Version:  \\b 4.0.210\\b0\\par\n"
            "Firmware Date:  Mar  3 2011\\par\n"
            "UI Version:  2\\\\1\\par\n"
            "Hipot Version:  1\\'e9\\par\n"
            "Serial Number:  XY\\{1\\}\\par\n"
            "\\pard\\cf2\\f1 The Tester is using an older firmware revision.\\par\n"
            "\\cf1This upgrade is \\b not\\b0  valid for the serial number of this Tester.\\par\n"
            "\\cf1The upgrade should \\b not\\b0  be applied to this Tester.\\par\n"
            "\\cf0\\f0\\fs20\\par\n"
            "}\n");
}

}  // namespace
